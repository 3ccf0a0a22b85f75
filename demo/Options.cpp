/*
 * Parses the player's command line into a PlayerOptions value without side effects. ParseWords
 * walks the words left to right and returns at once for help, version or the first bad word; after
 * the loop it checks the edit-only options against installed and --edit. ParsePlayerOptions takes
 * the program's base name from argv[0] and wraps any usage error with it. The other functions
 * return the help texts, filling the program's name into the installed one, and the version line.
 */
#include "Options.h"

#include "FrameLoop.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Repeats the numbers as literals (23.2 rows a second, 8 rows a beat, 32 a bar, row 3061); nothing
// here derives them from the constants.
const char* const kHelp =
    "usage: demo [--window [WxH]]\n"
    "       demo --edit [--tracks FILE] [--window WxH] [--row R] [--paused]\n"
    "       demo --help | --version\n"
    "\n"
    "Plays the demo full screen at the display's size, or with --window in a\n"
    "resizable window (WxH in pixels, 1280x720 by default). Escape quits.\n"
    "\n"
    "--edit plays it in a window for editing, from the folder that holds data/\n"
    "(the repository's root works):\n"
    "  --tracks FILE  the text track source (default tracks/demo.tracks),\n"
    "                 compiled in memory as synctool compile does\n"
    "  --row R        start at music row R, a decimal row such as 546.74\n"
    "                 (default 0; 23.2 rows a second)\n"
    "  --paused       start paused\n"
    "Saving the track source or any image, mesh or shader under data/ shows in\n"
    "the next frame; a file with errors keeps what was loaded and is named on\n"
    "screen and on standard error as FILE:LINE: message.\n"
    "\n"
    "Keys in edit mode:\n"
    "  Space              pause or play\n"
    "  Left / Right       the previous or next beat (8 rows a beat): from a row\n"
    "                     between beats, the beat before or after it\n"
    "  Alt+Left / Right   one row back or on\n"
    "  Up / Down          the next or previous bar (32 rows a bar)\n"
    "  PageUp / PageDown  previous or next section marker\n"
    "  Home               row 0\n"
    "  [ and ]            set the start and end of the loop range\n"
    "  L                  loop the current section, or the range set with [ ]\n"
    "  < and >            half or twice the speed, 1/8 to 1 (comma and period\n"
    "                     too); below 1 the music is held silent and the\n"
    "                     picture runs from its own clock\n"
    "  P                  preview size: whole, half, quarter (drawn small and\n"
    "                     scaled up, for the frame rate; captures keep theirs)\n"
    "  C                  capture the loop (or the range, or the section) to\n"
    "                     captures/FROM-TO.mp4 at 1280x720 with the music,\n"
    "                     through demo-render in the background\n"
    "  H                  HUD and timeline strip on or off\n"
    "  T                  track panel on or off\n"
    "  F                  full screen on or off\n"
    "  R                  reload everything\n"
    "  E                  key editor open or closed\n"
    "  Ctrl+Z             undo the last edit; Ctrl+Y or Ctrl+Shift+Z redo\n"
    "  Escape             quit (status 0)\n"
    "\n"
    "Keys in the key editor (every edit is written to the source at once):\n"
    "  Up / Down          one row; PageUp / PageDown one bar; Left / Right a track\n"
    "  / TEXT Enter       the first track whose name holds TEXT\n"
    "  NUMBER Enter       set a key at the cursor (type of the key before, or step)\n"
    "  NAME Enter         on overlay:index or tunnel:texture, the image of that name\n"
    "                     (= first for a name starting with e or i)\n"
    "  Delete             delete the key; I cycles step, linear, smooth, ramp\n"
    "  Alt+Up / Alt+Down  nudge the key by 1 (Shift 10, Ctrl 0.1)\n"
    "  Ctrl+C / Ctrl+V    copy the track's keys in the loop (or the bar), paste\n"
    "  Escape             cancel typing, or close the editor\n"
    "\n"
    "The timeline strip at the bottom: the music's waveform, bars and beats,\n"
    "section markers, the loop and the playhead; row 0 at its left edge, row\n"
    "3061 at its right. A click seeks to the nearest beat, Shift+click to the\n"
    "exact row; a drag scrubs, with short grains of the music; Ctrl+drag sets\n"
    "the range, on beats, for L and C; the wheel moves a beat a notch.\n"
    "\n"
    "Status lines: every transport action and every reload prints one line on\n"
    "standard output, flushed at once:\n"
    "  row R bar B.T M:SS.mmm paused|playing [what happened]\n"
    "R is the music row with two decimals, B.T the bar and beat counted from 1\n"
    "(32 rows a bar, 8 a beat), M:SS.mmm the time in the music (R / 23.2 s).\n"
    "For example: row 800.00 bar 26.1 0:34.483 paused\n"
    "\n"
    "Exit status: 0 after Escape or the end, 2 for a bad option or value,\n"
    "another non-zero status when the window, audio or data cannot be opened.\n";

// The installed player's help: PROGRAM stands for the name as invoked.
const char* const kInstalledHelp =
    "usage: PROGRAM [--window [WxH]]\n"
    "       PROGRAM --help | --version\n"
    "\n"
    "Plays Hat Trick, a real-time demo by KOV, full screen at the display's\n"
    "size, or with --window in a resizable window (WxH in pixels, 1280x720 by\n"
    "default). Escape quits. Without a sound card it plays in silence.\n"
    "\n"
    "The edit mode is not part of the installed player: it runs from a source\n"
    "checkout, with ./edit.sh. The manual page is PROGRAM(6).\n"
    "\n"
    "Exit status: 0 after Escape or the end, 2 for a bad option or value,\n"
    "another non-zero status when the window, audio or data cannot be opened.\n";

// Compares only as many characters as the prefix has, so an empty prefix matches any string; used
// to tell an option word, which starts with '-', from a value.
bool StartsWith(const char* s, const char* prefix) {
    return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

// A side of 1 to kMaxWindowSide from decimal digits alone; digits are
// counted as they come, so a long number cannot wrap round to a small one.
bool ParseSide(const std::string& digits, int* side) {
    // An empty side, as in 'x720' or '1280x', is rejected.
    if (digits.empty()) {
        return false;
    }
    long value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
        // Checking after each digit keeps value at most 10 x 16384 + 9, so '99999999999' fails at
        // its fifth digit and never overflows.
        if (value > kMaxWindowSide) {
            return false;
        }
    }
    // Only all-zero digits such as '0' or '000' get here below 1; leading zeros otherwise pass, so
    // '0640' is 640.
    if (value < 1) {
        return false;
    }
    *side = static_cast<int>(value);
    return true;
}

bool ParseSize(const std::string& text, int* width, int* height) {
    // Splits at the first 'x' only: '1280x720x1' leaves '720x1' for the height, which fails on its
    // 'x'.
    const size_t x = text.find('x');
    if (x == std::string::npos) {
        return false;
    }
    int w = 0;
    int h = 0;
    if (!ParseSide(text.substr(0, x), &w) || !ParseSide(text.substr(x + 1), &h)) {
        return false;
    }
    *width = w;
    *height = h;
    return true;
}

bool ParseRow(const char* text, double* row) {
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    // The whole word must be the number, so '12abc' fails on end; 'inf' and 'nan' fail isfinite,
    // and the value must lie from 0 to kEndRow inclusive.
    if (end == text || *end != '\0' || errno == ERANGE || !std::isfinite(value) || value < 0.0 ||
        value > kEndRow) {
        return false;
    }
    *row = value;
    return true;
}

// ParsePlayerOptions adds the program's name around the line.
PlayerOptions UsageError(const std::string& line) {
    // A fresh PlayerOptions, so every setting parsed before the bad word is dropped.
    PlayerOptions options;
    options.action = PlayerOptions::ACTION_USAGE_ERROR;
    options.exitStatus = 2;
    options.error = line;
    return options;
}

// The installed player's answer to the edit mode's options.
PlayerOptions EditModeElsewhere(const std::string& option) {
    return UsageError(option + ": the edit mode runs from a source checkout, with ./edit.sh");
}

std::string BaseName(const char* path) {
    // A null argv[0] becomes the empty name, as does a path ending in '/'; both fall back to a
    // default name in ParsePlayerOptions.
    const std::string name = path ? path : "";
    const size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

PlayerOptions ParseWords(int argc, const char* const* argv, bool installed) {
    PlayerOptions options;
    // These record which edit-only options appeared, so the check after the loop can name one of
    // them in a fixed order: --tracks, then --row, then --paused.
    bool tracksGiven = false;
    bool rowGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasNext = i + 1 < argc;
        // Words are taken in order, so the installed player answers '--edit --help' with the
        // edit-mode error but '--help --edit' with help.
        if (installed && arg == "--edit") {
            return EditModeElsewhere(arg);
        }
        if (arg == "--help" || arg == "-h") {
            // Help and version start from fresh options with exit status 0, dropping every setting
            // parsed before them.
            PlayerOptions help;
            help.action = PlayerOptions::ACTION_HELP;
            return help;
        }
        if (arg == "--version") {
            PlayerOptions version;
            version.action = PlayerOptions::ACTION_VERSION;
            return version;
        }
        if (arg == "--window") {
            options.windowed = true;
            // The size is optional: a next word that is no option is taken as it.
            if (hasNext && !StartsWith(argv[i + 1], "-")) {
                ++i;
                // '800x600' sets 800 by 600; '800' or '0x600' gives the error below.
                if (!ParseSize(argv[i], &options.windowWidth, &options.windowHeight)) {
                    return UsageError("--window takes WxH, each side 1 to " +
                                      std::to_string(kMaxWindowSide) + " pixels, not '" + argv[i] +
                                      "'");
                }
            }
        } else if (arg == "--edit") {
            options.edit = true;
        } else if (arg == "--paused") {
            options.paused = true;
        } else if (arg == "--tracks") {
            // An empty next word is refused as a file, but a word starting with '-' is taken as
            // the path, unlike the size after --window.
            if (!hasNext || argv[i + 1][0] == '\0') {
                return UsageError("--tracks needs a file");
            }
            options.tracksPath = argv[++i];
            tracksGiven = true;
        } else if (arg == "--row") {
            // Any next word is handed to ParseRow, which rejects an option word such as '--paused'
            // as not a number.
            if (!hasNext) {
                return UsageError("--row needs a row");
            }
            ++i;
            if (!ParseRow(argv[i], &options.startRow)) {
                return UsageError(std::string("--row takes a number from 0 to 3061, not '") +
                                  argv[i] + "'");
            }
            rowGiven = true;
        } else {
            return UsageError("unknown option '" + arg + "'");
        }
    }
    // The installed player rejects the edit-only options with the checkout hint before a missing
    // --edit would be reported.
    if ((tracksGiven || rowGiven || options.paused) && installed) {
        return EditModeElsewhere(tracksGiven ? "--tracks" : rowGiven ? "--row" : "--paused");
    }
    // For example 'demo --row 10' fails here with '--row needs --edit'.
    if ((tracksGiven || rowGiven || options.paused) && !options.edit) {
        return UsageError(std::string(tracksGiven ? "--tracks"
                                      : rowGiven  ? "--row"
                                                  : "--paused") +
                          " needs --edit");
    }
    // Edit mode always plays in a window.
    if (options.edit) {
        // When no --window size was given, the default 1280x720 applies.
        options.windowed = true;
    }
    return options;
}

} // namespace

PlayerOptions ParsePlayerOptions(int argc, const char* const* argv, bool installed) {
    // With argc 0 no argv[0] is read and the default name is used.
    std::string program = BaseName(argc > 0 ? argv[0] : nullptr);
    if (program.empty()) {
        program = installed ? kInstalledPlayerName : "demo";
    }
    PlayerOptions options = ParseWords(argc, argv, installed);
    if (options.action == PlayerOptions::ACTION_USAGE_ERROR) {
        // 'demo --bogus' ends as: demo: unknown option '--bogus' (see demo --help).
        options.error = program + ": " + options.error + " (see " + program + " --help)";
    }
    options.program = program;
    return options;
}

bool IsInstalledPlayer(const std::string& executableName) {
    return executableName == kInstalledPlayerName;
}

const char* PlayerHelpText() {
    return kHelp;
}

std::string InstalledPlayerHelpText(const std::string& program) {
    std::string text = kInstalledHelp;
    const std::string placeholder = "PROGRAM";
    // Each search resumes after the inserted name, so a program name that itself contains PROGRAM
    // is not replaced again and the loop ends.
    for (size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + program.size())) {
        text.replace(at, placeholder.size(), program);
    }
    return text;
}

std::string PlayerVersionText(const std::string& program) {
    // TZM_VERSION is a string-literal macro joined to the literals around it; the line is the
    // name, a space, the version and the production's name in parentheses.
    return program + " " TZM_VERSION " (Hat Trick by KOV)\n";
}
