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

    bool windowed = false;
    int windowWidth = 1280;
    int windowHeight = 720;
    bool edit = false;
    std::string tracksPath = "tracks/demo.tracks";
    double startRow = 0.0;
    bool startPaused = false;
};

// Largest window side accepted by --window.
const int kMaxWindowSide = 16384;

// argv[0] is the program's name and is not read.
PlayerOptions ParsePlayerOptions(int argc, const char* const* argv);

// What --help prints, ending with a newline; it documents the status lines.
const char* PlayerHelpText();
// What --version prints, ending with a newline.
const char* PlayerVersionText();
