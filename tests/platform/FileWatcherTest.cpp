// The file watcher on real files in a temporary folder: the ways editors save
// (in place in pieces, a new file renamed over the old, delete and re-create)
// each give exactly one change for the path, once the burst has settled.
#include "FileWatcher.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/resource.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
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

    // Polls once a frame until done() holds, feeding it each report; false
    // after 20 s without it (a bound for a stuck watcher, far above what
    // any machine takes to deliver an event).
    bool PollUntil(platform::FileWatcher& watcher, const std::function<bool()>& done,
                   std::set<std::string>* seen) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            for (const std::string& path : watcher.Poll()) {
                seen->insert(path);
            }
            Sleep(5);
        }
        return true;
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

// A folder that goes away (deleted, or moved aside by a tool that swaps in a
// fresh copy) and comes back is watched again: the watcher says so, reports
// the files it finds in it, and sees the saves that follow. A folder moved
// aside is no longer reported under its old name.
TEST_F(FileWatcherTest, WatchesAFolderAgainWhenItComesBack) {
    struct Case {
        const char* what;
        const char* folder;    // the watched folder that goes away
        const char* aside;     // where it is moved; null: deleted
        const char* comesBack; // a file in the folder as it comes back
        const char* savedLater;
        // A file in it held open, as the edit mode holds the music: the
        // kernel then says nothing of the folder's deletion until it closes.
        bool holdOpen;
    };
    const Case cases[] = {
        {"tree deleted and made again", "data", nullptr, "data/images/a.png", "data/b.lwo", false},
        {"tree deleted while a file in it is open", "data", nullptr, "data/images/a.png",
         "data/b.lwo", true},
        {"tree moved aside, another made", "data", "data.old", "data/images/a.png",
         "data/images/a.png", false},
        {"a watched file's folder deleted and made again", "tracks", nullptr, "tracks/demo.tracks",
         "tracks/demo.tracks", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::FileWatcher watcher(0.05);
        std::string error;
        ASSERT_TRUE(watcher.WatchFile(P("tracks/demo.tracks"), &error)) << error;
        ASSERT_TRUE(watcher.WatchTree(P("data"), &error)) << error;

        FILE* held = c.holdOpen ? std::fopen((mRoot / "data" / "b.lwo").c_str(), "rb") : nullptr;
        if (c.aside) {
            fs::rename(mRoot / c.folder, mRoot / c.aside);
        } else {
            fs::remove_all(mRoot / c.folder);
        }
        fs::create_directories((mRoot / c.comesBack).parent_path());
        Write(mRoot / c.comesBack, "back");

        std::set<std::string> seen;
        std::vector<std::string> back;
        ASSERT_TRUE(PollUntil(
            watcher,
            [&] {
                for (const std::string& folder : watcher.TakeFoldersBack()) {
                    back.push_back(folder);
                }
                return !back.empty() && seen.count(P(c.comesBack)) != 0;
            },
            &seen))
            << "the folder that came back was not watched again, or its file not reported";
        EXPECT_EQ(back, std::vector<std::string>{P(c.folder)});

        // A save after the return is seen; one into the folder moved aside
        // (made first, so reported no later if it were seen) is not.
        seen.clear();
        if (c.aside) {
            Write(mRoot / c.aside / "images" / "a.png", "aside");
        }
        Write(mRoot / c.savedLater, "later");
        ASSERT_TRUE(PollUntil(
            watcher, [&] { return seen.count(P(c.savedLater)) != 0; }, &seen))
            << "a save after the folder came back was not seen";
        EXPECT_EQ(seen, std::set<std::string>{P(c.savedLater)});
        EXPECT_TRUE(watcher.TakeFailures().empty());
        if (held) {
            std::fclose(held);
        }

        // The next case starts from the fixture's folders.
        TearDown();
        SetUp();
    }
}

// inotify_add_watch as on a system whose watch limit is used up: every
// folder named "images" or "tracks" fails with ENOSPC.
int AddWatchWithLimitUsedUp(int fd, const char* path, uint32_t mask) {
    const std::string name = fs::path(path).filename().string();
    if (name == "images" || name == "tracks") {
        errno = ENOSPC;
        return -1;
    }
    return inotify_add_watch(fd, path, mask);
}

TEST_F(FileWatcherTest, NamesEveryPathThatCannotBeWatchedOnce) {
    platform::FileWatcher watcher(0.05, AddWatchWithLimitUsedUp);
    std::string error;
    EXPECT_FALSE(watcher.WatchFile(P("tracks/demo.tracks"), &error));
    EXPECT_FALSE(watcher.WatchTree(P("data"), &error));
    const std::string limit = "inotify's watch limit is used up (fs.inotify.max_user_watches)";
    std::vector<platform::FileWatcher::Failure> failures = watcher.TakeFailures();
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0].path, P("tracks/demo.tracks"));
    EXPECT_EQ(failures[1].path, P("data/images"));
    EXPECT_EQ(platform::DescribeFailures(failures),
              "cannot watch " + P("tracks/demo.tracks") + ", " + P("data/images") + ": " + limit);
    EXPECT_TRUE(watcher.TakeFailures().empty()) << "said more than once";

    // The rest of the tree is still watched, and a folder made in it later
    // that cannot be watched is named when it appears.
    fs::create_directories(mRoot / "data" / "more" / "images");
    Write(mRoot / "data" / "b.lwo", "new");
    std::set<std::string> seen;
    ASSERT_TRUE(PollUntil(
        watcher,
        [&] {
            for (const platform::FileWatcher::Failure& failure : watcher.TakeFailures()) {
                failures.push_back(failure);
            }
            return seen.count(P("data/b.lwo")) != 0 && failures.size() == 3;
        },
        &seen));
    EXPECT_EQ(failures[2].path, P("data/more/images"));
    EXPECT_EQ(failures[2].reason, limit);

    // Reasons differ: one group each, in the order they came.
    EXPECT_EQ(platform::DescribeFailures({{"a", "r1"}, {"b\x1b[2J", "r2"}, {"c", "r1"}}),
              "cannot watch a, c: r1; cannot watch b\\x1b[2J: r2");
}

// With no inotify instance to be had, every watch fails and says why.
TEST_F(FileWatcherTest, NamesTheInstanceLimitWhenInotifyCannotStart) {
    rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    rlimit low = old;
    low.rlim_cur = std::min<rlim_t>(old.rlim_cur, 64);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> filler;
    for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) {
        filler.push_back(fd);
    }
    platform::FileWatcher watcher;
    for (int fd : filler) {
        close(fd);
    }
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &old), 0);

    std::string error;
    EXPECT_FALSE(watcher.Ok(&error));
    EXPECT_NE(error.find("inotify's instance limit"), std::string::npos) << error;
    EXPECT_FALSE(watcher.WatchTree(P("data"), &error));
    const std::vector<platform::FileWatcher::Failure> failures = watcher.TakeFailures();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].path, P("data"));
    EXPECT_NE(failures[0].reason.find("open-file limit"), std::string::npos);
}

} // namespace
