/*
 * Tests the text form of track files and the synctool program built on it. The parser is called
 * directly for its error messages, the cut and escape rules for quoted text, the cap on reported
 * errors, and markers. Synctool is run as a child process with `popen`, its stdout captured and
 * its stderr sent to a file in the scratch folder, to check the exit status, messages and files of
 * `compile`, `dump` and `eval`. Closest-name lookup for `--names` is tested on its own at the end.
 */
#include "SyncFiles.h"
#include "TrackNames.h"
#include "TrackText.h"

#include "Printable.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

using synctest::ScratchFolder;

namespace {

// `status` stays -1 when `popen` fails or the child does not exit normally.
struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the real synctool with arguments that need no quoting beyond '...'.
RunResult RunSyncTool(const ScratchFolder& folder, const std::string& args) {
    RunResult r;
    const std::string errPath = folder.File("stderr.txt");
    // Every path and argument is wrapped in single quotes, so none of them may hold a single quote
    // itself.
    const std::string command =
        std::string("'") + SYNCTOOL_PATH + "' " + args + " 2>'" + errPath + "'";
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) {
        ADD_FAILURE() << "popen failed";
        return r;
    }
    char buffer[4096];
    size_t got;
    // Reading stdout to its end before `pclose` keeps the child from blocking on a full pipe.
    while ((got = std::fread(buffer, 1, sizeof buffer, p)) > 0) {
        r.out.append(buffer, got);
    }
    const int raw = pclose(p);
    // Exit codes in these tests: 0 success, 1 a file or source fault, 2 a bad command-line
    // argument.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    // stderr is read only after `pclose` has waited for the child, so the file is complete.
    const std::vector<uint8_t> err = folder.Read("stderr.txt");
    r.err.assign(err.begin(), err.end());
    return r;
}

void WriteText(const ScratchFolder& folder, const std::string& name, const std::string& text) {
    folder.Write(name, std::vector<uint8_t>(text.begin(), text.end()));
}

} // namespace

// Only the start of each message is compared, so a case can leave out the explanation that
// follows.
TEST(TrackText, ReportsEachFaultAsFileLineMessage) {
    struct Case {
        const char* what;
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"key before any section", "# c\n0 1 step\n",
         "s.tracks:2: key before the first [track] section"},
        {"row not a number", "[a]\n1.5 1 step\n", "s.tracks:2: row '1.5' is not a whole number"},
        {"row past 32 bits", "[a]\n2147483648 1 step\n", "s.tracks:2: row '2147483648'"},
        {"value not a number", "[a]\n0 one step\n",
         "s.tracks:2: value 'one' is not a finite number"},
        {"value overflows", "[a]\n0 1e39 step\n",
         "s.tracks:2: value '1e39' is not a finite number"},
        {"value nan", "[a]\n0 nan step\n", "s.tracks:2: value 'nan'"},
        {"unknown type", "[a]\n0 1 quadratic\n", "s.tracks:2: unknown key type 'quadratic'"},
        {"missing type", "[a]\n\n0 1\n", "s.tracks:3: expected 'ROW VALUE TYPE', found '0 1'"},
        {"rows not ascending", "[a]\n4 1 step\n\n4 2 step\n",
         "s.tracks:4: row 4 does not come after row 4 (line 2)"},
        {"section defined twice", "[a]\n[b]\n[a]\n",
         "s.tracks:3: track 'a' already defined at line 1"},
        {"name with a slash", "[../a]\n", "s.tracks:1: track name '../a'"},
        {"empty name", "[ ]\n", "s.tracks:1: track name ''"},
        {"unclosed header", "[a\n", "s.tracks:1: section header '[a' does not end with ']'"},
        {"marker without a name", "marker 5\n", "s.tracks:1: expected 'marker ROW NAME'"},
        {"marker row not a number", "marker five intro\n", "s.tracks:1: marker row 'five'"},
        {"markers not ascending", "marker 8 a\n[a]\nmarker 8 b\n",
         "s.tracks:3: marker row 8 does not come after marker row 8 (line 1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<tracktext::Track> tracks;
        std::vector<std::string> errors;
        EXPECT_FALSE(tracktext::Parse(c.text, "s.tracks", &tracks, &errors, platform::Printable));
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].compare(0, c.error.size(), c.error), 0) << errors[0];
    }
}

// Whatever a line holds, its error quotes at most 80 bytes of it, with every
// unprintable byte as \xNN: a 14 MB line must not become a 14 MB message, and
// a marker name must not send escapes to the terminal.
TEST(TrackText, QuotedTextIsCutAndEscaped) {
    // A 1 MiB run of 'x' makes each quoted token far longer than the 80-byte cut.
    const std::string huge(1 << 20, 'x');
    struct Case {
        const char* what;
        std::string fileName;
        std::string text;
        std::string error;
    };
    // The cut applies to the quoted text, not the whole line: "marker 1 a " is 11 bytes plus 69
    // x's to make 80, "1" plus 79 x's also makes 80, and the key type quotes 80 x's, each followed
    // by "...".
    const Case cases[] = {
        {"marker line of four words", "s.tracks", "marker 1 a " + huge + " b\n",
         "s.tracks:1: expected 'marker ROW NAME', found 'marker 1 a " + std::string(69, 'x') +
             "...'"},
        {"marker row a megabyte long", "s.tracks", "marker 1" + huge + " intro\n",
         "s.tracks:1: marker row '1" + std::string(79, 'x') +
             "...' is not a whole number in the 32-bit range"},
        {"escape and bell in a marker line", "s.tracks", "marker 1 \x1b[2J \x07\n",
         "s.tracks:1: expected 'marker ROW NAME', found 'marker 1 \\x1b[2J \\x07'"},
        {"escape in a marker row", "s.tracks", "marker 1\x1b]0;x\x07 intro\n",
         "s.tracks:1: marker row '1\\x1b]0;x\\x07' is not a whole number in the 32-bit range"},
        {"key line a megabyte long", "s.tracks", "[a]\n0 1 " + huge + "\n",
         "s.tracks:2: unknown key type '" + std::string(80, 'x') +
             "...' (step, linear, smooth or ramp)"},
        {"escape in the file name", "a\x1b[31m.tracks", "0 1 step\n",
         "a\\x1b[31m.tracks:1: key before the first [track] section"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<tracktext::Track> tracks;
        std::vector<std::string> errors;
        EXPECT_FALSE(tracktext::Parse(c.text, c.fileName, &tracks, &errors, platform::Printable));
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], c.error);
    }
}

// One reload of a damaged source prints a screenful, not a line per line of
// garbage: the first faults, then one line counting the rest.
TEST(TrackText, ErrorLinesAreCappedWithACountOfTheRest) {
    // The number of faults reported one per line before the summary line.
    const size_t cap = tracktext::kMaxReportedErrors;
    // Binary garbage (a fixed sequence): nearly every line is a fault.
    std::string garbage(1 << 20, '\0');
    // A linear congruential generator with a fixed seed gives the same megabyte of garbage on each
    // run; each byte is the top 8 bits of the state.
    uint32_t state = 12345;
    for (char& c : garbage) {
        state = state * 1664525u + 1013904223u;
        c = static_cast<char>(state >> 24);
    }
    auto badLines = [](size_t n) {
        std::string text = "[a]\n";
        for (size_t i = 0; i < n; ++i) {
            text += "x\n";
        }
        return text;
    };
    struct Case {
        const char* what;
        std::string text;
        std::string last; // "" when every fault has its own line
    };
    const Case cases[] = {
        {"as many faults as the cap", badLines(cap), ""},
        {"one more", badLines(cap + 1), "s.tracks: ... and 1 more error"},
        {"a thousand more", badLines(cap + 1000), "s.tracks: ... and 1000 more errors"},
        {"a megabyte of binary garbage", garbage, "counted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<tracktext::Track> tracks;
        std::vector<std::string> errors;
        EXPECT_FALSE(tracktext::Parse(c.text, "s.tracks", &tracks, &errors, platform::Printable));
        // Exactly `cap` faults fill the list with no summary line after them.
        if (c.last.empty()) {
            EXPECT_EQ(errors.size(), cap);
            continue;
        }
        // `cap` fault lines, then one summary line for the rest.
        ASSERT_EQ(errors.size(), cap + 1);
        for (size_t i = 0; i < cap; ++i) {
            EXPECT_EQ(errors[i].compare(0, 9, "s.tracks:"), 0) << errors[i];
            // 80 quoted bytes, each at most 4 once escaped, and the words.
            EXPECT_LT(errors[i].size(), 500u);
        }
        // "counted" marks the garbage case, whose number of faults is not known, so only the start
        // of the summary is checked.
        if (c.last == "counted") {
            EXPECT_EQ(errors.back().compare(0, 18, "s.tracks: ... and "), 0) << errors.back();
        } else {
            EXPECT_EQ(errors.back(), c.last);
        }
    }
}

// The command line prints the same capped list.
TEST(SyncTool, CompileOfGarbagePrintsTheCappedList) {
    // 3000 key lines of ESC, BEL and a word, each failing the same way.
    ScratchFolder folder;
    std::string text = "[a]\n";
    for (int i = 0; i < 3000; ++i) {
        text += "\x1b\x07 garbage\n";
    }
    WriteText(folder, "g.tracks", text);
    const RunResult r = RunSyncTool(folder, "compile '" + folder.File("g.tracks") + "' '" +
                                                folder.File("out") + "'");
    // A faulty source ends with status 1, with the list on stderr.
    EXPECT_EQ(r.status, 1);
    const std::string file = folder.File("g.tracks");
    std::string want;
    for (size_t i = 0; i < tracktext::kMaxReportedErrors; ++i) {
        want += file + ":" + std::to_string(i + 2) +
                ": expected 'ROW VALUE TYPE', found '\\x1b\\x07 garbage'\n";
    }
    want += file + ": ... and " + std::to_string(3000 - tracktext::kMaxReportedErrors) +
            " more errors\n";
    EXPECT_EQ(r.err, want);
}

// Covers CRLF endings, trailing comments, tabs and runs of spaces, a section with no keys, and a
// last line with no newline; "ramp" reads as `KEY_QUADRATIC`.
TEST(TrackText, ReadsCommentsBlankLinesAndCrLf) {
    const std::string text = "# tracks\r\n\r\n[fade:bg_white]   # white\r\n"
                             "  0  0.5 linear # in\r\n16\t-1e-3\tramp\r\n[empty]\n[b]\n-3 7 smooth";
    std::vector<tracktext::Track> tracks;
    std::vector<std::string> errors;
    ASSERT_TRUE(tracktext::Parse(text, "s.tracks", &tracks, &errors, platform::Printable))
        << errors[0];
    ASSERT_EQ(tracks.size(), 3u);
    EXPECT_EQ(tracks[0].name, "fade:bg_white");
    ASSERT_EQ(tracks[0].keys.size(), 2u);
    EXPECT_EQ(tracks[0].keys[0].value, 0.5f);
    EXPECT_EQ(tracks[0].keys[0].type, KEY_LINEAR);
    EXPECT_EQ(tracks[0].keys[1].row, 16);
    EXPECT_EQ(tracks[0].keys[1].value, -1e-3f);
    EXPECT_EQ(tracks[0].keys[1].type, KEY_QUADRATIC);
    EXPECT_TRUE(tracks[1].keys.empty());
    ASSERT_EQ(tracks[2].keys.size(), 1u);
    EXPECT_EQ(tracks[2].keys[0].row, -3);
    EXPECT_EQ(tracks[2].keys[0].type, KEY_SMOOTH);
}

// Markers stand between keys without ending their track, and synctool
// compiles such a source as if they were not there.
TEST(TrackText, MarkersAreHandedOutAndLeaveTheTracksAlone) {
    const std::string text = "marker 0 intro # start\n[a]\n0 1 step\nmarker 512 build\n"
                             "600 2 linear\n[b]\nmarker 768 drop\n";
    std::vector<tracktext::Track> tracks;
    std::vector<tracktext::Marker> markers;
    std::vector<std::string> errors;
    ASSERT_TRUE(tracktext::Parse(text, "s.tracks", &tracks, &markers, &errors, platform::Printable))
        << errors[0];
    ASSERT_EQ(tracks.size(), 2u);
    ASSERT_EQ(tracks[0].keys.size(), 2u);
    EXPECT_EQ(tracks[0].keys[1].row, 600);
    ASSERT_EQ(markers.size(), 3u);
    EXPECT_EQ(markers[0].row, 0);
    EXPECT_EQ(markers[0].name, "intro");
    EXPECT_EQ(markers[1].row, 512);
    EXPECT_EQ(markers[1].name, "build");
    EXPECT_EQ(markers[1].line, 4);
    EXPECT_EQ(markers[2].name, "drop");

    ScratchFolder folder;
    WriteText(folder, "m.tracks", text);
    const RunResult r = RunSyncTool(folder, "compile '" + folder.File("m.tracks") + "' '" +
                                                folder.File("out") + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    // An 8-byte count and two 9-byte keys make 26 bytes, and no track file is written for markers.
    EXPECT_EQ(folder.Read("out/sync_a.track").size(), 8u + 2u * 9u);
    EXPECT_FALSE(std::filesystem::exists(folder.File("out/sync_marker.track")));
}

// Compiling, dumping back to text and compiling again must give identical bytes, so the dump must
// print values that read back to the same float.
TEST(SyncTool, CompileDumpCompileGivesTheSameBytes) {
    ScratchFolder folder;
    // Values that need all nine digits, the smallest denormal, the largest
    // float, and a number that is not a float at all (rounds on the way in).
    WriteText(
        folder, "in.tracks",
        "[fade:bg_white]\n0 0.1 linear\n5 16777217 smooth\n9 1e-45 ramp\n10 -3.40282347e38 step\n"
        "[fgimagetype]\n-7 0.333333343 step\n[overlay:index]\n");
    RunResult r = RunSyncTool(folder, "compile '" + folder.File("in.tracks") + "' '" +
                                          folder.File("first") + "'");
    ASSERT_EQ(r.status, 0) << r.err;

    const std::string first = folder.Path() + "/first/";
    r = RunSyncTool(folder, "dump '" + first + "sync_fade:bg_white.track' '" + first +
                                "sync_fgimagetype.track' '" + first + "sync_overlay:index.track'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("[fade:bg_white]\n0 "), std::string::npos) << r.out;
    WriteText(folder, "dumped.tracks", r.out);

    // `--base sync` is given here while the first compile left it out, so both runs must name
    // their files with the same base.
    r = RunSyncTool(folder, "compile '" + folder.File("dumped.tracks") + "' '" +
                                folder.File("second") + "' --base sync");
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* name :
         {"sync_fade:bg_white.track", "sync_fgimagetype.track", "sync_overlay:index.track"}) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> bytes = folder.Read(std::string("first/") + name);
        EXPECT_EQ(bytes, folder.Read(std::string("second/") + name));
        EXPECT_FALSE(bytes.empty());
    }
    // A section without keys compiles to a file holding only a zero count: 8 zero bytes.
    EXPECT_EQ(folder.Read("first/sync_overlay:index.track"), std::vector<uint8_t>(8, 0));
}

// Both faults are reported, and no output folder is created even though track 'a' is sound.
TEST(SyncTool, FaultySourceWritesNothingAndNamesFileAndLine) {
    ScratchFolder folder;
    WriteText(folder, "bad.tracks", "[a]\n0 1 step\n[b]\n0 1 linear\n0 2 step\n5 x step\n");
    const RunResult r = RunSyncTool(folder, "compile '" + folder.File("bad.tracks") + "' '" +
                                                folder.File("out") + "'");
    EXPECT_EQ(r.status, 1);
    const std::string file = folder.File("bad.tracks");
    EXPECT_NE(r.err.find(file + ":5: row 0 does not come after row 0 (line 4)"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(file + ":6: value 'x'"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(folder.File("out"))) << "not even the sound track 'a'";

    const RunResult missing = RunSyncTool(folder, "compile '" + folder.File("none.tracks") + "' '" +
                                                      folder.File("out") + "'");
    EXPECT_EQ(missing.status, 1);
    // `rfind(..., 0) == 0` tests that the message starts with the given prefix.
    EXPECT_EQ(missing.err.rfind(folder.File("none.tracks") + ": cannot open", 0), 0u)
        << missing.err;
}

// Keys (0, 0 linear) and (10, 10 step): row -1 lies before the first key and gives its value 0,
// 2.5 interpolates to 2.5, and 9.99 prints as 9.98999977 because the value is computed in float
// and printed with nine digits.
TEST(SyncTool, EvalPrintsTheModulesValuesAndDumpReportsDamage) {
    ScratchFolder folder;
    WriteText(folder, "in.tracks", "[x]\n0 0 linear\n10 10 step\n");
    ASSERT_EQ(RunSyncTool(folder, "compile '" + folder.File("in.tracks") + "' '" + folder.Path() +
                                      "' --base demo")
                  .status,
              0);
    RunResult r = RunSyncTool(folder, "eval '" + folder.File("demo_x.track") + "' -1 2.5 9.99 10");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "0\n2.5\n9.98999977\n10\n");

    // Rows that are not finite are refused, as demo-render refuses them.
    for (const char* row : {"nan", "inf", "-inf", "1e999"}) {
        SCOPED_TRACE(row);
        r = RunSyncTool(folder, "eval '" + folder.File("demo_x.track") + "' 1 " + row);
        // Rows that are not finite count as bad arguments: status 2 and nothing on stdout.
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "synctool: row '" + std::string(row) + "' is not a finite number\n");
    }

    // Three keys promised, two and a half there: the sound two are shown.
    std::vector<uint8_t> bytes = folder.Read("demo_x.track");
    // The low byte of the count becomes 3, and five bytes are added, a whole row of 20 and one
    // value byte, so the third key is cut short.
    bytes[0] = 3;
    bytes.insert(bytes.end(), {20, 0, 0, 0, 0});
    folder.Write("demo_x.track", bytes);
    r = RunSyncTool(folder, "dump '" + folder.File("demo_x.track") + "'");
    // `dump` still prints the two sound keys, then reports the damage on stderr and exits with 1.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("[x]\n0 "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n10 "), std::string::npos) << r.out;
    EXPECT_EQ(r.err.rfind(folder.File("demo_x.track") + ": damaged", 0), 0u) << r.err;

    r = RunSyncTool(folder, "eval '" + folder.File("demo_nothere.track") + "' 1");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind(folder.File("demo_nothere.track") + ": cannot open", 0), 0u) << r.err;
}

TEST(SyncTool, TrackFilesThatAreNotRegularFilesAreNamedAtOnce) {
    // A FIFO hung dump for ever, and a folder was "damaged: ... in
    // 9223372036854775807 bytes". Each is named in one line; the regular file
    // given with them is still dumped.
    ScratchFolder folder;
    WriteText(folder, "in.tracks", "[x]\n0 1 step\n");
    ASSERT_EQ(RunSyncTool(folder, "compile '" + folder.File("in.tracks") + "' '" + folder.Path() +
                                      "' --base demo")
                  .status,
              0);
    ASSERT_EQ(mkfifo(folder.File("demo_fifo.track").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(folder.File("demo_folder.track").c_str(), 0700), 0);
    // The regular file sits between the two others, to show that a refused file does not stop the
    // ones after it.
    const RunResult r = RunSyncTool(folder, "dump '" + folder.File("demo_fifo.track") + "' '" +
                                                folder.File("demo_x.track") + "' '" +
                                                folder.File("demo_folder.track") + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.rfind("[x]\n0 ", 0), 0u) << "only the regular file: " << r.out;
    // Each refused file gets exactly one stderr line naming what it is.
    EXPECT_EQ(r.err, folder.File("demo_fifo.track") + ": is a FIFO, not a regular file\n" +
                         folder.File("demo_folder.track") + ": is a folder, not a regular file\n");

    // `compile` also refuses a source that is not a regular file.
    const RunResult source = RunSyncTool(folder, "compile '" + folder.File("demo_fifo.track") +
                                                     "' '" + folder.File("out") + "'");
    EXPECT_EQ(source.status, 1);
    EXPECT_EQ(source.err, folder.File("demo_fifo.track") + ": is a FIFO, not a regular file\n");
}

// The source holds ESC in the header, DEL, 0x01 and 0xFF in the row, and BEL in the type; each
// quoted byte is escaped as \xNN.
TEST(SyncTool, BytesQuotedFromASourceAreEscaped) {
    ScratchFolder folder;
    WriteText(folder, "bin.tracks",
              "[a\x1b]x]\n\x7f\x01"
              "ELF\xff 1 st\x07ep\n");
    const RunResult r = RunSyncTool(folder, "compile '" + folder.File("bin.tracks") + "' '" +
                                                folder.File("out") + "'");
    EXPECT_EQ(r.status, 1);
    const std::string file = folder.File("bin.tracks");
    EXPECT_EQ(r.err, file +
                         ":1: track name 'a\\x1b]x' is empty or holds a space, '/', '\\', '[', "
                         "']' or '#'\n" +
                         file +
                         ":2: row '\\x7f\\x01ELF\\xff' is not a whole number in the 32-bit "
                         "range\n");
}

// With --names, a section nobody reads is a fault naming the closest real
// name; without it, the same source compiles as before.
TEST(SyncTool, NamesOptionRefusesTracksTheProgramDoesNotRead) {
    // The names file holds a comment, a padded name and a blank line; 'fade:fg_blak' is near a
    // known name and 'zzzz' is near none, so only the first gets a suggestion.
    ScratchFolder folder;
    WriteText(folder, "typo.tracks",
              "# fades\n[fade:fg_black]\n0 1 step\n\n[fade:fg_blak]\n0 1 step\n[zzzz]\n0 1 step\n");
    WriteText(folder, "names.txt", "# the demo's\nfade:fg_black\n  fade:bg_white  \n\n");
    const std::string source = folder.File("typo.tracks");
    const RunResult refused =
        RunSyncTool(folder, "compile '" + source + "' '" + folder.File("out") + "' --names '" +
                                folder.File("names.txt") + "'");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, source +
                               ":5: no track named \"fade:fg_blak\" (did you mean "
                               "\"fade:fg_black\"?)\n" +
                               source + ":7: no track named \"zzzz\"\n");
    EXPECT_FALSE(std::filesystem::exists(folder.File("out")));

    // Without `--names` the unknown sections compile into files like any other.
    const RunResult plain =
        RunSyncTool(folder, "compile '" + source + "' '" + folder.File("out") + "'");
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_TRUE(std::filesystem::exists(folder.File("out/sync_fade:fg_blak.track")));

    const RunResult noFile =
        RunSyncTool(folder, "compile '" + source + "' '" + folder.File("out") + "' --names");
    // `--names` with no file after it is a bad argument, status 2; a names file that cannot be
    // opened is status 1.
    EXPECT_EQ(noFile.status, 2);
    const RunResult missing =
        RunSyncTool(folder, "compile '" + source + "' '" + folder.File("out") + "' --names '" +
                                folder.File("none.txt") + "'");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err.rfind(folder.File("none.txt") + ": cannot open", 0), 0u) << missing.err;
}

// A dropped letter, two swapped letters and a changed last letter all find a name; 'hat:q' is as
// close to 'hat:y' as to 'hat:x' and gets 'hat:x', the earlier one in the list.
TEST(TrackNames, ClosestNameTakesOneOrTwoTyposNotAnotherWord) {
    const std::vector<std::string> known = {"fade:fg_black", "fade:bg_white", "hat:x", "hat:y"};
    struct Case {
        const char* name;
        const char* closest;
    };
    const Case cases[] = {
        {"fade:fg_blak", "fade:fg_black"},
        {"fade:fg_balck", "fade:fg_black"},
        {"fade:bg_whit", "fade:bg_white"},
        {"hat:q", "hat:x"},
        {"wobble:x", ""},
        {"", ""},
    };
    // A name that differs in a whole word, and the empty name, get no suggestion.
    for (const Case& c : cases) {
        EXPECT_EQ(tracktext::ClosestName(c.name, known), c.closest) << c.name;
    }
    // A 100000-byte name gets no suggestion, and the lookup must finish on it.
    EXPECT_EQ(tracktext::ClosestName(std::string(100000, 'a'), known), "");
}
