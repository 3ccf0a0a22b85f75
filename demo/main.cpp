// The demo: opens a full-screen window at the main display's size (or, with
// --window, a resizable window), streams the music and draws one frame each
// time the music row moves, until Escape, row 3061 or the end of the music.
// With --edit it runs the edit mode instead (EditMode.h). Installed as
// hat-trick, it names itself as invoked and has no edit mode (Options.h).
#include "EditMode.h"
#include "FrameLoop.h"
#include "Options.h"
#include "Player.h"
#include "ResourceFolder.h"
#include "Session.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <chrono>
#include <cstdio>
#include <thread>

int main(int argc, char** argv) {
    const bool installed = IsInstalledPlayer(platform::ExecutableName());
    const PlayerOptions player = ParsePlayerOptions(argc, argv, installed);
    switch (player.action) {
    case PlayerOptions::ACTION_HELP:
        std::fputs(installed ? InstalledPlayerHelpText(player.program).c_str() : PlayerHelpText(),
                   stdout);
        return player.exitStatus;
    case PlayerOptions::ACTION_VERSION:
        std::fputs(PlayerVersionText(player.program).c_str(), stdout);
        return player.exitStatus;
    case PlayerOptions::ACTION_USAGE_ERROR:
        std::fprintf(stderr, "%s\n", player.error.c_str());
        return player.exitStatus;
    case PlayerOptions::ACTION_PLAY:
        break;
    }
    if (player.edit) {
        // Plays from the working folder as it is: the maker's data/ and
        // track source, never a staged run folder.
        return RunEditMode(player);
    }

    // Every data path is relative to the run folder: the working folder when
    // it holds data/ and the track files, else the executable's folder. When
    // neither holds data/, start-up names the first file it cannot find.
    EnterDemoRunFolder();

    // Window, texture manager, targets, black frame, music stream, tracks,
    // shader, images, meshes; then the music starts. A failure has printed
    // its line and torn everything down.
    DemoSession session;
    SessionOptions options;
    // The checkout's lines keep the "Demo" that its tools and tests share;
    // the installed player's lines all start with its name.
    options.program = installed ? player.program.c_str() : "Demo";
    options.assetProgram = options.program;
    options.window = player.windowed ? SESSION_WINDOWED : SESSION_FULLSCREEN;
    options.width = player.windowWidth;
    options.height = player.windowHeight;
    int status = session.Open(options);
    if (status == 0) {
        status = session.StartMusic();
    }
    if (status != 0) {
        return status;
    }

    // A waiting turn polls again soon; sleeping briefly keeps a core free
    // without missing a row (a row lasts 43 ms).
    DemoPlayer playback(session);
    RunFrameLoop(
        playback.LoopHooks([] { return glfwGetTime(); }, player.windowed,
                           [] { std::this_thread::sleep_for(std::chrono::microseconds(500)); }));

    // Sync device, audio objects, meshes, texture manager, renderer.
    return session.Close();
}
