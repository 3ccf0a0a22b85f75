// The edit mode's units that need no GL: the command line, the status and
// HUD words, the track panel, and the text tracks compiled in memory.
#include "Options.h"
#include "StatusText.h"
#include "TrackSource.h"

#include "device.h"
#include "track.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// --- command line ---

// argv for "demo" followed by the words of args.
PlayerOptions Parse(const std::string& args, std::vector<std::string>* words) {
    words->clear();
    size_t i = 0;
    while (i < args.size()) {
        const size_t space = args.find(' ', i);
        const size_t end = space == std::string::npos ? args.size() : space;
        words->push_back(args.substr(i, end - i));
        i = end + 1;
    }
    std::vector<const char*> argv = {"demo"};
    for (const std::string& w : *words) {
        argv.push_back(w.c_str());
    }
    return ParsePlayerOptions(static_cast<int>(argv.size()), argv.data());
}

TEST(PlayerOptions, TableOfGoodCommandLines) {
    struct Case {
        const char* args;
        bool windowed;
        int width, height;
        bool edit;
        const char* tracks;
        double row;
    };
    const char* const kDefault = "tracks/demo.tracks";
    const Case cases[] = {
        {"", false, 1280, 720, false, kDefault, 0.0},
        {"--window", true, 1280, 720, false, kDefault, 0.0},
        {"--window 800x600", true, 800, 600, false, kDefault, 0.0},
        {"--window 16384x1", true, 16384, 1, false, kDefault, 0.0},
        {"--edit", true, 1280, 720, true, kDefault, 0.0},
        {"--edit --tracks a.tracks --window 640x360 --row 800.5", true, 640, 360, true, "a.tracks",
         800.5},
        {"--row 8 --edit", true, 1280, 720, true, kDefault, 8.0},
        {"--window --edit", true, 1280, 720, true, kDefault, 0.0},
    };
    std::vector<std::string> words;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("demo ") + c.args);
        const PlayerOptions o = Parse(c.args, &words);
        ASSERT_EQ(o.action, PlayerOptions::ACTION_PLAY) << o.error;
        EXPECT_EQ(o.windowed, c.windowed);
        EXPECT_EQ(o.windowWidth, c.width);
        EXPECT_EQ(o.windowHeight, c.height);
        EXPECT_EQ(o.edit, c.edit);
        EXPECT_EQ(o.tracksPath, c.tracks);
        EXPECT_EQ(o.startRow, c.row);
    }

    EXPECT_EQ(Parse("--help", &words).action, PlayerOptions::ACTION_HELP);
    EXPECT_EQ(Parse("--edit -h", &words).action, PlayerOptions::ACTION_HELP);
    EXPECT_EQ(Parse("--version", &words).action, PlayerOptions::ACTION_VERSION);
    EXPECT_EQ(Parse("--version", &words).exitStatus, 0);
    // The help documents the status line with its example.
    EXPECT_NE(std::string(PlayerHelpText()).find("row 800.00 bar 26.1 0:34.483 paused"),
              std::string::npos);
}

TEST(PlayerOptions, TableOfBadCommandLines) {
    struct Case {
        const char* args;
        const char* error; // the start of the one line
    };
    const Case cases[] = {
        {"--full", "demo: unknown option '--full'"},
        {"play", "demo: unknown option 'play'"},
        {"--window 800", "demo: --window takes WxH"},
        {"--window 0x600", "demo: --window takes WxH"},
        {"--window 16385x600", "demo: --window takes WxH"},
        // 2^32 + 1280 would wrap round to 1280 in 32-bit arithmetic.
        {"--window 4294968576x720", "demo: --window takes WxH"},
        {"--window 800x-600", "demo: --window takes WxH"},
        {"--window 800x600x2", "demo: --window takes WxH"},
        {"--window +800x600", "demo: --window takes WxH"},
        {"--edit --row", "demo: --row needs a row"},
        {"--edit --row -1", "demo: --row takes a number"},
        {"--edit --row nan", "demo: --row takes a number"},
        {"--edit --row 12abc", "demo: --row takes a number"},
        {"--edit --row 3062", "demo: --row takes a number"},
        {"--edit --tracks", "demo: --tracks needs a file"},
        {"--tracks a.tracks", "demo: --tracks needs --edit"},
        {"--window --row 5", "demo: --row needs --edit"},
        {"--paused", "demo: --paused needs --edit"},
    };
    std::vector<std::string> words;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("demo ") + c.args);
        const PlayerOptions o = Parse(c.args, &words);
        ASSERT_EQ(o.action, PlayerOptions::ACTION_USAGE_ERROR);
        EXPECT_EQ(o.exitStatus, 2);
        EXPECT_EQ(o.error.rfind(c.error, 0), 0u) << o.error;
        EXPECT_EQ(o.error.find('\n'), std::string::npos) << "one line";
    }
}

// The installed player: named as invoked in every line, and no edit mode,
// whose options all get the one line that says where it runs.
TEST(PlayerOptions, InstalledPlayerNamesItselfAndHasNoEditMode) {
    auto parse = [](std::vector<const char*> argv) {
        return ParsePlayerOptions(static_cast<int>(argv.size()), argv.data(), true);
    };
    const PlayerOptions play = parse({"/usr/games/../bin/hat-trick", "--window", "640x360"});
    ASSERT_EQ(play.action, PlayerOptions::ACTION_PLAY) << play.error;
    EXPECT_EQ(play.program, "hat-trick");
    EXPECT_EQ(play.windowWidth, 640);

    struct Case {
        std::vector<const char*> argv;
        const char* error; // the whole line
    };
    const char* const kElsewhere = "the edit mode runs from a source checkout, with ./edit.sh";
    const Case cases[] = {
        {{"hat-trick", "--edit"},
         "hat-trick: --edit: the edit mode runs from a source checkout, with ./edit.sh (see "
         "hat-trick --help)"},
        {{"/usr/bin/hat-trick", "--window", "--edit", "--row", "8"}, "hat-trick: --edit: "},
        {{"hat-trick", "--row", "8"}, "hat-trick: --row: "},
        {{"hat-trick", "--tracks", "a.tracks"}, "hat-trick: --tracks: "},
        {{"./ht", "--bogus"}, "ht: unknown option '--bogus' (see ht --help)"},
        {{"", "--bogus"}, "hat-trick: unknown option '--bogus' (see hat-trick --help)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        const PlayerOptions o = parse(c.argv);
        ASSERT_EQ(o.action, PlayerOptions::ACTION_USAGE_ERROR);
        EXPECT_EQ(o.exitStatus, 2);
        EXPECT_EQ(o.error.rfind(c.error, 0), 0u) << o.error;
        EXPECT_EQ(o.error.find('\n'), std::string::npos) << "one line";
        if (std::string(c.error).find("--bogus") == std::string::npos) {
            EXPECT_NE(o.error.find(kElsewhere), std::string::npos) << o.error;
        }
    }

    // The help names the program as invoked and offers no edit mode.
    const std::string help = InstalledPlayerHelpText("hat-trick");
    EXPECT_EQ(help.rfind("usage: hat-trick [--window [WxH]]\n", 0), 0u) << help;
    EXPECT_EQ(help.find("--row"), std::string::npos);
    EXPECT_EQ(help.find("--edit"), std::string::npos);
    EXPECT_EQ(help.find("PROGRAM"), std::string::npos);
    EXPECT_EQ(PlayerVersionText("hat-trick").rfind("hat-trick ", 0), 0u);

    // The same executable in a checkout keeps its name and its edit mode.
    EXPECT_TRUE(IsInstalledPlayer("hat-trick"));
    EXPECT_FALSE(IsInstalledPlayer("demo"));
    EXPECT_FALSE(IsInstalledPlayer(""));
}

TEST(PlayerOptions, StartsPausedAtADecimalRow) {
    std::vector<std::string> words;
    const PlayerOptions o = Parse("--edit --row 546.74 --paused", &words);
    ASSERT_EQ(o.action, PlayerOptions::ACTION_PLAY);
    EXPECT_DOUBLE_EQ(o.startRow, 546.74);
    EXPECT_TRUE(o.paused);
    EXPECT_FALSE(Parse("--edit --row 546.74", &words).paused);
}

// --- status line and HUD ---

TEST(StatusText, StatusLineNamesRowBarBeatTimeAndState) {
    struct Case {
        double row;
        bool paused;
        const char* line;
    };
    const Case cases[] = {
        {800.0, true, "row 800.00 bar 26.1 0:34.483 paused"},
        {0.0, false, "row 0.00 bar 1.1 0:00.000 playing"},
        {7.999, false, "row 8.00 bar 1.1 0:00.345 playing"}, // beat from the row, not its rounding
        {8.0, false, "row 8.00 bar 1.2 0:00.345 playing"},
        {31.5, true, "row 31.50 bar 1.4 0:01.358 paused"},
        {1392.0, false, "row 1392.00 bar 44.3 1:00.000 playing"}, // 60 s exactly
        {1391.98, false, "row 1391.98 bar 44.2 0:59.999 playing"},
        {-3.0, false, "row 0.00 bar 1.1 0:00.000 playing"},
        {3061.0, false, "row 3061.00 bar 96.3 2:11.940 playing"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatStatusLine(c.row, c.paused), c.line) << c.row;
    }
    EXPECT_EQ(FormatStatusLine(512.0, false, "reloaded tracks/demo.tracks"),
              "row 512.00 bar 17.1 0:22.069 playing reloaded tracks/demo.tracks");
}

TEST(StatusText, HudLinesShowTimingLoopAndReload) {
    HudState state;
    state.row = 800.0;
    state.paused = true;
    state.framesPerSecond = 59.94;
    state.frameTimeMs = 16.68;
    std::vector<std::string> lines = FormatHudLines(state);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "row 800.00 bar 26.1 0:34.483 paused");
    EXPECT_EQ(lines[1], "59.9 fps  16.7 ms");
    EXPECT_EQ(lines[2], "loop off");

    state.looping = true;
    state.loopStartRow = 512.0;
    state.loopEndRow = 768.0;
    state.reloadStatus = "tracks/demo.tracks:12: unknown key type 'lin'";
    state.reloadFailed = true;
    lines = FormatHudLines(state);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2], "loop 512.00 - 768.00");
    EXPECT_EQ(lines[3], "reload FAILED: tracks/demo.tracks:12: unknown key type 'lin'");
}

// Names and paths from files reach the terminal and the HUD: unprintable bytes
// as \xNN, and every line bounded, whatever the file held.
TEST(StatusText, NamesFromFilesAreEscapedAndBounded) {
    const std::string huge(14 << 20, 'm');
    // A marker name as the parser hands it out, escapes and all.
    TrackSource source;
    std::vector<std::string> errors;
    ASSERT_TRUE(CompileTrackSource("marker 0 in\x1b[2Jtro\x07\n[a]\n0 1 step\n", "s.tracks",
                                   &source, &errors));
    ASSERT_EQ(source.markers.size(), 1u);
    const std::string prefix = "row 0.00 bar 1.1 0:00.000 playing ";
    struct Case {
        const char* what;
        std::string note;
        std::string want; // the note as shown; "" when only bounded
    };
    const Case cases[] = {
        {"marker with escape and bell", "marker " + source.markers[0].name,
         "marker in\\x1b[2Jtro\\x07"},
        {"path with a carriage return", "reloaded a\rb.tracks", "reloaded a\\x0db.tracks"},
        {"UTF-8 passes", "marker \xc3\xa9t\xc3\xa9", "marker \xc3\xa9t\xc3\xa9"},
        {"14 MB name", "marker " + huge, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string line = FormatStatusLine(0.0, false, c.note);
        if (!c.want.empty()) {
            EXPECT_EQ(line, prefix + c.want);
        }
        EXPECT_LE(line.size(), prefix.size() + kMaxStatusNoteBytes + 3);
        for (char ch : line) {
            EXPECT_GE(static_cast<unsigned char>(ch), 0x20) << line;
        }

        // The HUD's reload line, drawn every frame, is cut shorter still.
        HudState state;
        state.reloadStatus = c.note;
        state.reloadFailed = true;
        const std::vector<std::string> lines = FormatHudLines(state);
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_LE(lines[3].size(), std::string("reload FAILED: ").size() + kMaxHudReloadBytes + 3);
        if (!c.want.empty()) {
            EXPECT_EQ(lines[3], "reload FAILED: " + c.want);
        }
    }
}

TEST(StatusText, TrackPanelMarksTracksThatMoveThePictureNow) {
    // Held at 1 until 10, ramps to 5 by 20, steps to 0 at 30, holds.
    track_key keys[] = {{0, 1.0f, KEY_STEP},
                        {10, 1.0f, KEY_LINEAR},
                        {20, 5.0f, KEY_STEP},
                        {30, 0.0f, KEY_SMOOTH},
                        {40, 0.0f, KEY_LINEAR}};
    sync_track track{const_cast<char*>("t"), keys, 5, 0};
    struct Case {
        double row;
        bool changing;
    };
    const Case cases[] = {
        {-5.0, false}, {5.0, false},  // before and on a held value
        {10.0, true},  {15.5, true},  // between different values, not step
        {20.5, false}, {29.9, false}, // a step holds
        {30.0, true},  {30.5, true},  // the step lands at 30: a change at this row
        {35.0, false},                // smooth between equal values
        {40.0, false}, {99.0, false}, // after the last key
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TrackChangesNow(&track, c.row), c.changing) << c.row;
    }
    sync_track empty{const_cast<char*>("e"), nullptr, 0, 0};
    EXPECT_FALSE(TrackChangesNow(&empty, 3.0));

    float values[TRACK_COUNT] = {};
    bool changing[TRACK_COUNT] = {};
    values[TRACK_FADE_FG_BLACK] = 0.5f;
    changing[TRACK_FADE_FG_BLACK] = true;
    values[TRACK_OVERLAY_ALPHA] = -1234.5f;
    const std::vector<std::string> panel = FormatTrackPanel(values, changing);
    ASSERT_EQ(panel.size(), size_t(TRACK_COUNT));
    EXPECT_EQ(panel[TRACK_FADE_FG_BLACK], "* fade:fg_black            0.500");
    EXPECT_EQ(panel[TRACK_FADE_BG_WHITE], "  fade:bg_white            0.000");
    EXPECT_EQ(panel[TRACK_OVERLAY_ALPHA], "  overlay:alpha        -1234.500");
}

// --- text tracks in memory ---

std::string WriteTemp(const std::string& text) {
    char path[] = "/tmp/edit_tracks_XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
    close(fd);
    return path;
}

TEST(TrackSource, ReloadSwapsKeysBehindTheSameHandlesOrKeepsThemOnError) {
    const std::string path = WriteTemp("marker 0 intro\n[fade:fg_black]\n0 0 linear\n10 1 step\n"
                                       "[gone]\n0 7 step\n");
    TrackSource source;
    std::vector<std::string> errors;
    ASSERT_TRUE(LoadTrackSource(path, &source, &errors)) << errors[0];
    sync_device* device = CreateTrackSourceDevice(source);
    ASSERT_NE(device, nullptr);
    // Fetched as the demo does; a name the source lacks is empty, never read
    // from a file.
    const sync_track* black = sync_get_track(device, "fade:fg_black");
    const sync_track* gone = sync_get_track(device, "gone");
    const sync_track* absent = sync_get_track(device, "tunnel:move");
    EXPECT_FLOAT_EQ(sync_get_val(black, 5.0), 0.5f);
    EXPECT_FLOAT_EQ(sync_get_val(gone, 5.0), 7.0f);
    EXPECT_EQ(absent->num_keys, 0);

    // A saved change: same handles, new keys; a track left out empties.
    FILE* f = std::fopen(path.c_str(), "w");
    std::fputs("[fade:fg_black]\n0 1 step\n[tunnel:move]\n0 3 step\nmarker 512 build\n", f);
    std::fclose(f);
    std::vector<tracktext::Marker> markers;
    ASSERT_TRUE(ReloadTrackSource(path, device, &markers, &errors));
    EXPECT_FLOAT_EQ(sync_get_val(black, 5.0), 1.0f);
    EXPECT_EQ(gone->num_keys, 0);
    EXPECT_FLOAT_EQ(sync_get_val(absent, 5.0), 3.0f);
    ASSERT_EQ(markers.size(), 1u);
    EXPECT_EQ(markers[0].row, 512);

    // A broken save keeps everything and names file and line.
    f = std::fopen(path.c_str(), "w");
    std::fputs("[fade:fg_black]\n0 0 step\n4 0.5 lin\n", f);
    std::fclose(f);
    EXPECT_FALSE(ReloadTrackSource(path, device, &markers, &errors));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], path + ":3: unknown key type 'lin' (step, linear, smooth or ramp)");
    EXPECT_FLOAT_EQ(sync_get_val(black, 5.0), 1.0f);
    EXPECT_EQ(markers.size(), 1u);

    // So does a file that is gone (an editor between delete and re-create).
    std::remove(path.c_str());
    errors.clear();
    EXPECT_FALSE(ReloadTrackSource(path, device, &markers, &errors));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], path + ": cannot open: No such file or directory");
    EXPECT_FLOAT_EQ(sync_get_val(black, 5.0), 1.0f);

    // And a FIFO saved in its place: refused at once (opening it would wait
    // for a writer for good), named, and the tracks stay.
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    errors.clear();
    EXPECT_FALSE(ReloadTrackSource(path, device, &markers, &errors));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], path + ": is a FIFO, not a regular file");
    EXPECT_FLOAT_EQ(sync_get_val(black, 5.0), 1.0f);
    TrackSource unused;
    errors.clear();
    EXPECT_FALSE(LoadTrackSource(path, &unused, &errors));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], path + ": is a FIFO, not a regular file");
    std::remove(path.c_str());
    sync_destroy_device(device);
}

// "[tNNNNN]" sections of one key each, the key's value being NNNNN.
std::string ManyTracks(int first, int count) {
    std::string text;
    for (int i = first; i < first + count; ++i) {
        text += "[t" + std::to_string(i) + "]\n0 " + std::to_string(i) + " step\n";
    }
    return text;
}

TEST(TrackSource, ReloadDropsRemovedTracksNobodyHoldsAndCompilesManyTracks) {
    // More tracks than any hand-kept source, so that a look-up or duplicate
    // check that is not O(1) shows in the sanitizer build's run time.
    const int kTracks = 40000;
    const std::string path = WriteTemp(ManyTracks(0, kTracks) + "[held]\n0 1 step\n");
    TrackSource source;
    std::vector<std::string> errors;
    ASSERT_TRUE(LoadTrackSource(path, &source, &errors)) << errors[0];
    ASSERT_EQ(source.tracks.size(), size_t(kTracks + 1));
    sync_device* device = CreateTrackSourceDevice(source);
    ASSERT_NE(device, nullptr);
    const sync_track* held = sync_get_track(device, "held");
    for (int i = 0; i < kTracks; i += 997) {
        const std::string name = "t" + std::to_string(i);
        const int found = sync_find_track(&device->data, name.c_str());
        ASSERT_GE(found, 0) << name;
        EXPECT_EQ(sync_get_val(device->data.tracks[found], 3.0), float(i)) << name;
    }

    // The save keeps the second half under the same names, moves the first
    // half to new names and leaves out the held track.
    FILE* f = std::fopen(path.c_str(), "w");
    std::fputs((ManyTracks(kTracks / 2, kTracks / 2) + ManyTracks(kTracks, kTracks / 2)).c_str(),
               f);
    std::fclose(f);
    std::vector<tracktext::Marker> markers;
    ASSERT_TRUE(ReloadTrackSource(path, device, &markers, &errors));
    // The held track stays (emptied) behind its pointer; the others the
    // source lost are gone, so that the table does not grow with every save.
    EXPECT_EQ(device->data.num_tracks, uint64_t(kTracks + 1));
    EXPECT_EQ(held->num_keys, 0);
    EXPECT_EQ(device->data.tracks[sync_find_track(&device->data, "held")], held);
    for (int i = 0; i < 3 * kTracks / 2; i += 997) {
        const std::string name = "t" + std::to_string(i);
        const int found = sync_find_track(&device->data, name.c_str());
        if (i < kTracks / 2) {
            EXPECT_EQ(found, -1) << name;
        } else {
            ASSERT_GE(found, 0) << name;
            EXPECT_EQ(sync_get_val(device->data.tracks[found], 3.0), float(i)) << name;
        }
    }
    // A later look-up of a dropped name finds no stale keys: an empty track,
    // never read from a file.
    const sync_track* dropped = sync_get_track(device, "t0");
    ASSERT_NE(dropped, nullptr);
    EXPECT_EQ(dropped->num_keys, 0);
    std::remove(path.c_str());
    sync_destroy_device(device);
}

TEST(TrackSource, DemoSourceHasTheMusicsSectionMarkers) {
    TrackSource source;
    std::vector<std::string> errors;
    ASSERT_TRUE(LoadTrackSource(TZM_SOURCE_DIR "/tracks/demo.tracks", &source, &errors))
        << errors[0];
    const int rows[] = {0, 512, 768, 1280, 1664, 1792, 2560};
    const char* const names[] = {"intro", "build", "drop", "breakdown", "build2", "drop2", "outro"};
    ASSERT_EQ(source.markers.size(), 7u);
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(source.markers[i].row, rows[i]);
        EXPECT_EQ(source.markers[i].name, names[i]);
    }

    struct Case {
        double row;
        int direction;
        int marker;
    };
    const Case cases[] = {
        {600.0, -1, 1}, {600.0, 1, 2}, {512.0, -1, 0},  {514.0, -1, 0},  {520.0, -1, 1},
        {512.0, 1, 2},  {0.0, -1, -1}, {2560.0, 1, -1}, {3000.0, -1, 6},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NeighbourMarker(source.markers, c.row, c.direction), c.marker)
            << c.row << " " << c.direction;
    }
}

} // namespace
