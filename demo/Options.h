#pragma once
// The player's command line. Parsing only: the caller prints and exits as the
// result says, so that every case can be tested without starting anything.
//
//   demo                                   full screen, exactly as always
//   demo --window [WxH]                    in a window, 1280x720 by default
//   demo --edit [--tracks FILE] [--window WxH] [--row R] [--paused]
//                                          edit mode: windowed, tracks from the
//                                          text source, starting at row R (a
//                                          decimal row), paused if asked
//   demo --help | --version
//
// A bad option or value gives ACTION_USAGE_ERROR with one line to print on
// standard error and exit status 2.
//
// The installed player (the same executable, renamed hat-trick by the package
// and the release archive) has no edit mode: that needs the source checkout's
// track source and data/, so it answers --edit with where to find it.
#include <string>

struct PlayerOptions {
    enum Action {
        ACTION_PLAY,        // play (or edit) with the settings below
        ACTION_HELP,        // print PlayerHelpText() on standard output, exit 0
        ACTION_VERSION,     // print PlayerVersionText() on standard output, exit 0
        ACTION_USAGE_ERROR, // print error on standard error, exit status 2
    };
    Action action = ACTION_PLAY;
    // The exit status for ACTION_HELP, ACTION_VERSION and ACTION_USAGE_ERROR.
    int exitStatus = 0;
    // One line, without a newline, for ACTION_USAGE_ERROR.
    std::string error;
    // The program's name as invoked (argv[0]'s base name), which starts the
    // usage and error lines.
    std::string program;

    bool windowed = false;
    int windowWidth = 1280;
    int windowHeight = 720;
    bool edit = false;
    std::string tracksPath = "tracks/demo.tracks";
    double startRow = 0.0;
    bool paused = false;
};

// Largest window side accepted by --window.
const int kMaxWindowSide = 16384;

// The installed player's executable name.
const char* const kInstalledPlayerName = "hat-trick";

// argv[0] names the program in the lines (its base name; "demo", or
// kInstalledPlayerName when installed, if it is empty). installed: this is
// the installed player (IsInstalledPlayer).
PlayerOptions ParsePlayerOptions(int argc, const char* const* argv, bool installed = false);

// True when the running executable's file (platform::ExecutableName) is the
// installed player's: the name decides, not the folder, so that the
// unpacked release archive counts as installed wherever it lies.
bool IsInstalledPlayer(const std::string& executableName);

// What --help prints, ending with a newline; it documents the status lines.
// The checkout's player documents the edit mode; the installed one, named
// program, only playing.
const char* PlayerHelpText();
std::string InstalledPlayerHelpText(const std::string& program);
// What --version prints, ending with a newline: the program's name, the
// version and the production.
std::string PlayerVersionText(const std::string& program);
