// Golden frames: a handful of rows of the real demo, rendered by demo-render
// from the staged run folder and compared with reference pictures, so that a
// change that breaks a layer shows. scripts/update-golden.sh remakes the
// references after an intended change of the picture.
#include <stb_image.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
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

} // namespace

TEST(GoldenFrames, DemoRowsMatchTheirReferences) {
    char pattern[] = "/tmp/golden-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string out = pattern;
    std::string rows;
    for (const char* row : kRows) {
        rows += rows.empty() ? row : std::string(",") + row;
    }
    // Mesa unloads its driver before a leak check at exit could name the
    // driver's allocations; the tool's own memory is checked by the other
    // tests of the frame.
    const std::string command = std::string("ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" '") +
                                DEMO_RENDER + "' --dir '" + RUN_FOLDER + "' --rows " + rows +
                                " --size 640x360 --out '" + out + "' > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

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
