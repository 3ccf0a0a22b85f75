#include "SyncFiles.h"

#include "RegularFile.h"

#include "device.h"
#include "track.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

using synctest::ScratchFolder;
using synctest::TrackBytes;

namespace {

// Real files through callbacks that count what the device does with them.
struct IoLog {
    int opens = 0;
    int failedOpens = 0;
    int closes = 0;
    std::vector<std::string> paths;
};
IoLog gLog;

void* CountingOpen(const char* path, const char* mode) {
    gLog.opens += 1;
    gLog.paths.push_back(path);
    FILE* f = std::fopen(path, mode);
    gLog.failedOpens += f == nullptr ? 1 : 0;
    return f;
}
size_t CountingRead(void* dest, size_t size, size_t count, void* stream) {
    return std::fread(dest, size, count, static_cast<FILE*>(stream));
}
int CountingClose(void* stream) {
    gLog.closes += 1;
    return std::fclose(static_cast<FILE*>(stream));
}

// A device reading files as the programs do: regular files only.
sync_device* FileDevice(const std::string& base) {
    sync_device* d = sync_create_device(base.c_str());
    if (d != nullptr) {
        const sync_io_cb io = {platform::OpenRegularFileHook, platform::ReadFileHook,
                               platform::CloseFileHook};
        sync_set_io_cb(d, &io);
    }
    return d;
}

sync_device* CountingDevice(const std::string& base) {
    gLog = IoLog();
    sync_device* d = sync_create_device(base.c_str());
    const sync_io_cb cb = {CountingOpen, CountingRead, CountingClose};
    sync_set_io_cb(d, &cb);
    return d;
}

} // namespace

TEST(SyncDevice, ReadsLittleEndianKeysByTheLow32BitsOfTheCount) {
    ScratchFolder folder;
    const struct {
        const char* what;
        uint64_t count;
    } cases[] = {{"plain count", 3}, {"high 32 bits set", 0xDEADBEEF00000003ull}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TrackBytes file;
        file.Count(c.count).Key(-5, 1.5f, 1).Key(0, -2.25f, 3).Key(70000, 3e9f, 0);
        ASSERT_EQ(file.bytes.size(), 35u);
        folder.Write("sync_a:b.track", file.bytes);

        sync_device* d = FileDevice(folder.File("sync"));
        ASSERT_NE(d, nullptr);
        const sync_track* t = sync_get_track(d, "a:b");
        ASSERT_EQ(t->num_keys, 3);
        EXPECT_EQ(t->keys[0].row, -5);
        EXPECT_EQ(t->keys[0].value, 1.5f);
        EXPECT_EQ(t->keys[0].type, KEY_LINEAR);
        EXPECT_EQ(t->keys[1].row, 0);
        EXPECT_EQ(t->keys[1].value, -2.25f);
        EXPECT_EQ(t->keys[1].type, KEY_QUADRATIC);
        EXPECT_EQ(t->keys[2].row, 70000);
        EXPECT_EQ(t->keys[2].value, 3e9f);
        EXPECT_EQ(t->keys[2].type, KEY_STEP);
        EXPECT_EQ(sync_get_val(t, -2.5), -0.375f);
        sync_destroy_device(d);
    }
}

TEST(SyncDevice, EachNameIsReadOnceAndMissingFilesAreNotRetried) {
    ScratchFolder folder;
    folder.Write("sync_loaded.track", TrackBytes().Count(1).Key(0, 4.0f, 0).bytes);
    folder.Write("sync_empty.track", TrackBytes().Count(0).bytes);
    sync_device* d = CountingDevice(folder.File("sync"));

    const sync_track* loaded = sync_get_track(d, "loaded");
    const sync_track* missing = sync_get_track(d, "missing");
    const sync_track* empty = sync_get_track(d, "empty");
    EXPECT_EQ(gLog.opens, 3);
    EXPECT_EQ(gLog.failedOpens, 1);
    EXPECT_EQ(gLog.closes, 2) << "every file that opened is closed";

    // Written after the first fetch: a missing track stays empty for good.
    folder.Write("sync_missing.track", TrackBytes().Count(1).Key(0, 9.0f, 0).bytes);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(sync_get_track(d, "loaded"), loaded);
        EXPECT_EQ(sync_get_track(d, "missing"), missing);
        EXPECT_EQ(sync_get_track(d, "empty"), empty);
    }
    EXPECT_EQ(gLog.opens, 3);
    EXPECT_EQ(d->data.num_tracks, 3u);

    EXPECT_EQ(sync_get_val(loaded, 10.0), 4.0f);
    for (const sync_track* t : {missing, empty}) {
        EXPECT_EQ(t->num_keys, 0);
        EXPECT_EQ(t->keys, nullptr);
        EXPECT_EQ(sync_get_val(t, 10.0), 0.0f);
    }
    // Empty tracks have no key array; the leak checker of the sanitizer build
    // sees that destroying the device releases the rest.
    sync_destroy_device(d);
}

TEST(SyncDevice, PathIsBaseUnderscoreNameDotTrackAndNeverOverflows) {
    sync_device* d = CountingDevice("sync");
    sync_get_track(d, "overlay:alpha");
    ASSERT_EQ(gLog.paths.size(), 1u);
    EXPECT_EQ(gLog.paths[0], "sync_overlay:alpha.track");
    sync_destroy_device(d);

    // The path buffer holds 1023 characters and a terminator.
    const std::string base(1000, 'b');
    d = CountingDevice(base);
    const std::string fits(1023 - base.size() - 7, 'n');
    const std::string tooLong = fits + "x";
    sync_get_track(d, fits.c_str());
    ASSERT_EQ(gLog.paths.size(), 1u);
    EXPECT_EQ(gLog.paths[0], base + "_" + fits + ".track");
    const sync_track* refused = sync_get_track(d, tooLong.c_str());
    EXPECT_EQ(gLog.paths.size(), 1u) << "a path that does not fit is not opened";
    EXPECT_EQ(refused->num_keys, 0);
    EXPECT_STREQ(refused->name, tooLong.c_str());
    sync_destroy_device(d);

    d = CountingDevice(std::string(5000, 'b'));
    EXPECT_EQ(sync_get_track(d, "x")->num_keys, 0);
    EXPECT_EQ(gLog.opens, 0);
    sync_destroy_device(d);
}

// A damaged file keeps the sound keys before the damage and is always closed;
// what it claims never costs more memory than it holds (the sanitizer build
// fails on an allocation of the claimed size).
TEST(SyncDevice, DamagedFilesKeepOnlyTheSoundKeysBeforeTheDamage) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int expectedKeys;
    };
    auto twoKeys = [](uint64_t count) {
        return TrackBytes().Count(count).Key(0, 1.0f, 1).Key(4, 2.0f, 0);
    };
    const Case cases[] = {
        {"empty file", {}, 0},
        {"count cut short", {3, 0, 0, 0, 0}, 0},
        {"count larger than the file", twoKeys(5).bytes, 2},
        {"huge count", twoKeys(0x7FFFFFFF).bytes, 2},
        {"negative count", twoKeys(0xFFFFFFFF).bytes, 0},
        {"key cut in its value", twoKeys(3).Raw({8, 0, 0, 0, 0, 0}).bytes, 2},
        {"key without its type byte", twoKeys(3).Raw({8, 0, 0, 0, 0, 0, 0x80, 0x3F}).bytes, 2},
        {"type code 4", twoKeys(4).Key(8, 3.0f, 4).Key(12, 4.0f, 0).bytes, 2},
        {"negative type code", twoKeys(3).Key(8, 3.0f, -1).bytes, 2},
        {"row repeated", twoKeys(4).Key(4, 3.0f, 0).Key(12, 4.0f, 0).bytes, 2},
        {"row going back", twoKeys(3).Key(2, 3.0f, 0).bytes, 2},
        {"first key invalid", TrackBytes().Count(2).Key(0, 1.0f, 9).Key(4, 2.0f, 0).bytes, 0},
    };
    ScratchFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        folder.Write("sync_t.track", c.bytes);
        sync_device* d = CountingDevice(folder.File("sync"));
        const sync_track* t = sync_get_track(d, "t");
        EXPECT_EQ(gLog.closes, 1);
        ASSERT_EQ(t->num_keys, c.expectedKeys);
        if (c.expectedKeys == 0) {
            EXPECT_EQ(t->keys, nullptr);
            EXPECT_EQ(sync_get_val(t, 2.0), 0.0f);
        } else {
            EXPECT_EQ(sync_get_val(t, 2.0), 1.5f);
            EXPECT_EQ(sync_get_val(t, 100.0), 2.0f);
        }
        sync_destroy_device(d);
    }
}

TEST(SyncDevice, ATrackFileThatIsNotARegularFileIsAnEmptyTrackAtOnce) {
    // A FIFO blocked the open until a writer came (the demo hung at
    // start-up); a folder read as garbage. Through the programs' hooks both
    // are empty tracks, like a missing file, and a regular file beside them
    // still loads.
    ScratchFolder folder;
    ASSERT_EQ(mkfifo(folder.File("sync_fifo.track").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(folder.File("sync_folder.track").c_str(), 0700), 0);
    TrackBytes file;
    folder.Write("sync_file.track", file.Count(1).Key(0, 2.0f, 0).bytes);

    sync_device* d = FileDevice(folder.File("sync"));
    ASSERT_NE(d, nullptr);
    for (const char* name : {"fifo", "folder"}) {
        SCOPED_TRACE(name);
        const sync_track* t = sync_get_track(d, name);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->num_keys, 0);
        EXPECT_EQ(sync_get_val(t, 5.0), 0.0f);
    }
    EXPECT_EQ(sync_get_track(d, "file")->num_keys, 1);
    sync_destroy_device(d);
}

TEST(SyncDevice, WithoutFileHooksNoFileIsRead) {
    // The device opens nothing of its own: a track file lying in the folder
    // is not read until the caller hands in the hooks, and the empty track
    // fetched before then stays empty.
    ScratchFolder folder;
    TrackBytes file;
    folder.Write("sync_a.track", file.Count(1).Key(0, 2.0f, 0).bytes);
    folder.Write("sync_b.track", file.bytes);

    sync_device* d = sync_create_device(folder.File("sync").c_str());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(sync_get_track(d, "a")->num_keys, 0);
    const sync_io_cb io = {platform::OpenRegularFileHook, platform::ReadFileHook,
                           platform::CloseFileHook};
    sync_set_io_cb(d, &io);
    EXPECT_EQ(sync_get_track(d, "a")->num_keys, 0);
    EXPECT_EQ(sync_get_track(d, "b")->num_keys, 1);
    sync_destroy_device(d);
}
