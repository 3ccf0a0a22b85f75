// The file watcher on real files in a temporary folder: the ways editors save
// (in place in pieces, a new file renamed over the old, delete and re-create)
// each give exactly one change for the path, once the burst has settled.
#include "FileWatcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

void Sleep(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void Write(const fs::path& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fputs(text.c_str(), f);
    std::fclose(f);
}

class FileWatcherTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "watch_test_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        mRoot = pattern;
        fs::create_directories(mRoot / "data" / "images");
        fs::create_directories(mRoot / "tracks");
        Write(mRoot / "data" / "images" / "a.png", "old");
        Write(mRoot / "data" / "b.lwo", "old");
        Write(mRoot / "tracks" / "demo.tracks", "old");
    }
    void TearDown() override { fs::remove_all(mRoot); }

    // Polls once a frame (about 60 Hz) until nothing has been reported for
    // 1 s, counting the reports per path.
    std::map<std::string, int> Collect(platform::FileWatcher& watcher) {
        std::map<std::string, int> seen;
        auto quietSince = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - quietSince < std::chrono::milliseconds(1000)) {
            for (const std::string& path : watcher.Poll()) {
                ++seen[path];
                quietSince = std::chrono::steady_clock::now();
            }
            Sleep(16);
        }
        return seen;
    }

    std::string P(const char* relative) const { return (mRoot / relative).string(); }

    fs::path mRoot;
};

TEST_F(FileWatcherTest, EachWayOfSavingGivesOneChange) {
    // A settle time well above the saves' own 20 ms pauses: on a loaded
    // machine those sleeps have lasted past 75 ms, and the test is about
    // coalescing a burst, not about how short the settle can be.
    platform::FileWatcher watcher(0.3);
    std::string error;
    ASSERT_TRUE(watcher.Ok(&error)) << error;
    ASSERT_TRUE(watcher.WatchFile(P("tracks/demo.tracks"), &error)) << error;
    ASSERT_TRUE(watcher.WatchTree(P("data") + "/", &error)) << error;
    EXPECT_TRUE(watcher.Poll().empty());

    struct Case {
        const char* what;
        const char* path;
        void (*save)(const fs::path&);
    };
    const Case cases[] = {
        {"written in place, in pieces", "tracks/demo.tracks",
         [](const fs::path& p) {
             FILE* f = std::fopen(p.c_str(), "wb");
             for (int i = 0; i < 4; ++i) {
                 std::fputs("[fade:fg_black]\n", f);
                 std::fflush(f);
                 Sleep(20);
             }
             std::fclose(f);
         }},
        {"new file renamed over the old", "tracks/demo.tracks",
         [](const fs::path& p) {
             const fs::path temporary = p.string() + ".tmp~";
             Write(temporary, "new");
             fs::rename(temporary, p);
         }},
        {"deleted and re-created", "data/images/a.png",
         [](const fs::path& p) {
             fs::remove(p);
             Sleep(20);
             Write(p, "new");
         }},
        {"vim-style: backup, write, drop backup", "data/b.lwo",
         [](const fs::path& p) {
             const fs::path backup = p.string() + "~";
             fs::rename(p, backup);
             Write(p, "new");
             fs::remove(backup);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.save(mRoot / c.path);
        const std::map<std::string, int> seen = Collect(watcher);
        EXPECT_EQ(seen, (std::map<std::string, int>{{P(c.path), 1}}));
    }

    // A burst over several files: one change each; a file beside the watched
    // one in its folder is not reported.
    Write(mRoot / "data" / "images" / "a.png", "again");
    Write(mRoot / "data" / "b.lwo", "again");
    Write(mRoot / "tracks" / "other.tracks", "not watched");
    EXPECT_EQ(Collect(watcher),
              (std::map<std::string, int>{{P("data/images/a.png"), 1}, {P("data/b.lwo"), 1}}));

    // A folder made later is watched, and a file written into it at once is
    // seen; a file deleted for good is reported (it no longer loads).
    fs::create_directories(mRoot / "data" / "meshes" / "new");
    Write(mRoot / "data" / "meshes" / "new" / "c.lwo", "new");
    EXPECT_EQ(Collect(watcher), (std::map<std::string, int>{{P("data/meshes/new/c.lwo"), 1}}));
    Write(mRoot / "data" / "meshes" / "new" / "c.lwo", "changed");
    fs::remove(mRoot / "data" / "b.lwo");
    EXPECT_EQ(Collect(watcher),
              (std::map<std::string, int>{{P("data/b.lwo"), 1}, {P("data/meshes/new/c.lwo"), 1}}));
}

TEST_F(FileWatcherTest, ReportsOnlyOnceTheBurstHasSettled) {
    // A settle time far above the gaps, so that a loaded machine's late
    // wake-ups do not split the burst.
    platform::FileWatcher watcher(0.3);
    std::string error;
    ASSERT_TRUE(watcher.WatchFile(P("tracks/demo.tracks"), &error)) << error;
    // Writes 40 ms apart, polled between them, keep it waiting.
    for (int i = 0; i < 5; ++i) {
        Write(mRoot / "tracks" / "demo.tracks", "piece " + std::to_string(i));
        Sleep(40);
        EXPECT_TRUE(watcher.Poll().empty()) << "reported in the middle of the burst";
    }
    Sleep(400);
    EXPECT_EQ(watcher.Poll(), std::vector<std::string>{P("tracks/demo.tracks")});
    EXPECT_TRUE(watcher.Poll().empty());
}

TEST_F(FileWatcherTest, NamesWhatCannotBeWatched) {
    platform::FileWatcher watcher;
    std::string error;
    EXPECT_FALSE(watcher.WatchTree(P("no-such-folder"), &error));
    EXPECT_EQ(error.rfind(P("no-such-folder") + ": cannot watch: ", 0), 0u) << error;
    EXPECT_FALSE(watcher.WatchFile(P("no-such-folder/demo.tracks"), &error));
    EXPECT_EQ(error.rfind(P("no-such-folder/demo.tracks") + ": cannot watch: ", 0), 0u) << error;
}

} // namespace
