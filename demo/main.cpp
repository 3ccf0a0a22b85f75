// The demo: opens a full-screen window at the main display's size, streams
// the music and draws one frame each time the music row moves, until Escape,
// row 3061 or the end of the music.
#include "FrameLoop.h"
#include "MusicClock.h"
#include "Session.h"

#include "AudioStream.h"
#include "Renderer.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <algorithm>
#include <chrono>
#include <thread>

int main() {
    // Every data path is relative to the run folder: the working folder when
    // it holds data/ and the track files, else the executable's folder. When
    // neither holds data/, start-up names the first file it cannot find.
    EnterDemoRunFolder();

    // Window, texture manager, targets, black frame, music stream, tracks,
    // shader, images, meshes; then the music starts. A failure has printed
    // its line and torn everything down.
    DemoSession session;
    SessionOptions options;
    options.program = "Demo";
    options.window = SESSION_FULLSCREEN;
    int status = session.Open(options);
    if (status == 0) {
        status = session.StartMusic();
    }
    if (status != 0) {
        return status;
    }

    tzm::cRenderer* renderer = session.Renderer();
    audio::System* system = session.AudioSystem();
    audio::Channel* channel = session.MusicChannel();
    FrameLoopHooks hooks;
    hooks.keepRunning = [renderer] { return renderer->Update(); };
    hooks.updateAudio = [system] { system->update(); };
    hooks.readRow = [channel] { return fmod_get_row(channel); };
    hooks.readTime = [] { return glfwGetTime(); };
    hooks.drawFrame = [renderer, &session](double row, double t) {
        session.DrawFrame(row, t);
        renderer->Present();
    };
    // A waiting turn polls again soon; sleeping briefly keeps a core free
    // without missing a row (a row lasts 43 ms).
    hooks.wait = [] { std::this_thread::sleep_for(std::chrono::microseconds(500)); };
    hooks.endRow = std::min(kEndRow, MusicEndRow(session.MusicSound()));
    RunFrameLoop(hooks);

    // Sync device, audio objects, meshes, texture manager, renderer.
    return session.Close();
}
