// Golden frames: a handful of rows of the real demo, rendered by demo-render
// from the staged run folder and compared with reference pictures, so that a
// change that breaks a layer shows. scripts/update-golden.sh remakes the
// references after an intended change of the picture.
#include <stb_image.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

const char* const kRows[] = {"60",   "180",  "420",  "600",  "800",  "960",  "1100", "1420",
                             "1600", "1936", "2200", "2380", "2450", "2760", "2890", "3000"};

struct Image {
    int width = 0;
    int height = 0;
    std::unique_ptr<stbi_uc, void (*)(void*)> pixels{nullptr, stbi_image_free};
};

Image Load(const std::string& path) {
    Image image;
    int components = 0;
    image.pixels.reset(stbi_load(path.c_str(), &image.width, &image.height, &components, 3));
    return image;
}

std::string RowList() {
    std::string rows;
    for (const char* row : kRows) {
        rows += rows.empty() ? row : std::string(",") + row;
    }
    return rows;
}

int RunTool(const std::string& command) {
    // Mesa unloads its driver before a leak check at exit could name the
    // driver's allocations; the tool's own memory is checked by the other
    // tests of the frame.
    return std::system(
        (std::string("ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" ") + command).c_str());
}

} // namespace

TEST(GoldenFrames, DemoRowsMatchTheirReferences) {
    char pattern[] = "/tmp/golden-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string out = pattern;
    const std::string command = std::string("'") + DEMO_RENDER + "' --dir '" + RUN_FOLDER +
                                "' --rows " + RowList() + " --size 640x360 --out '" + out +
                                "' > /dev/null";
    ASSERT_EQ(RunTool(command), 0) << command;

    for (const char* row : kRows) {
        SCOPED_TRACE(std::string("row ") + row);
        const std::string name = std::string("row-") + row + ".png";
        const Image actual = Load(out + "/" + name);
        const Image expected = Load(std::string(GOLDEN_FOLDER) + "/" + name);
        ASSERT_TRUE(actual.pixels && expected.pixels);
        ASSERT_EQ(actual.width, expected.width);
        ASSERT_EQ(actual.height, expected.height);
        // Rasterisers may differ by a step of rounding on edges; a broken
        // layer changes whole regions.
        const size_t count = static_cast<size_t>(actual.width) * actual.height;
        size_t different = 0;
        double total = 0.0;
        for (size_t i = 0; i < count * 3; ++i) {
            const int d = std::abs(int(actual.pixels.get()[i]) - int(expected.pixels.get()[i]));
            total += d;
            if (d > 24) {
                ++different;
            }
        }
        EXPECT_LE(different, count * 3 / 200) << "channels off by more than 24";
        EXPECT_LT(total / (count * 3), 2.0) << "mean difference per channel";
    }
    const std::string clean = "rm -rf '" + out + "'";
    EXPECT_EQ(std::system(clean.c_str()), 0);
}

// The effect tracks keyed at 0 (held, ramped, eased between zeros; the blur's
// zoom keyed on its own) draw every golden row byte for byte as a run folder
// without them does, through the capture's multisampled pass.
TEST(GoldenFrames, EffectTracksAtZeroChangeNoByte) {
    char pattern[] = "/tmp/golden-fx-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const std::string keyed = folder + "/run";
    const std::string source = folder + "/fx.tracks";
    FILE* file = std::fopen(source.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("[fx:split]\n0 0 linear\n1000 0 step\n"
               "[fx:blur]\n0 0 smooth\n2000 0 ramp\n3000 0 step\n"
               "[fx:blur_zoom]\n0 0.2 linear\n3061 0.05 step\n"
               "[fx:distort]\n0 0 step\n",
               file);
    ASSERT_EQ(std::fclose(file), 0);
    const std::string setUp = "mkdir '" + keyed + "' && cp '" + RUN_FOLDER + "'/sync_*.track '" +
                              keyed + "'/ && ln -s '" + RUN_FOLDER + "/data' '" + keyed +
                              "/data' && '" + SYNCTOOL + "' compile '" + source + "' '" + keyed +
                              "' > /dev/null";
    ASSERT_EQ(std::system(setUp.c_str()), 0) << setUp;

    const std::string plain = folder + "/plain";
    const std::string frames = folder + "/keyed";
    for (const std::string* dir : {&plain, &frames}) {
        const std::string command = std::string("'") + DEMO_RENDER + "' --dir '" +
                                    (dir == &plain ? RUN_FOLDER : keyed) + "' --rows " + RowList() +
                                    " --size 640x360 --out '" + *dir + "' > /dev/null";
        ASSERT_EQ(RunTool(command), 0) << command;
    }

    for (const char* row : kRows) {
        SCOPED_TRACE(std::string("row ") + row);
        const std::string name = std::string("/row-") + row + ".png";
        const Image without = Load(plain + name);
        const Image with = Load(frames + name);
        ASSERT_TRUE(without.pixels && with.pixels);
        ASSERT_EQ(without.width, with.width);
        ASSERT_EQ(without.height, with.height);
        const size_t bytes = static_cast<size_t>(with.width) * with.height * 3;
        EXPECT_EQ(std::memcmp(without.pixels.get(), with.pixels.get(), bytes), 0);
    }
    const std::string clean = "rm -rf '" + folder + "'";
    EXPECT_EQ(std::system(clean.c_str()), 0);
}
