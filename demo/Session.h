#pragma once
// The demo session: the one start-up and the one teardown of everything a run
// of the demo holds, used by the demo, its tools and its tests.
//
// Start-up, in order (Open, then StartMusic):
//   1. the renderer singleton; its scale factor, window size / 1280 x 720
//      (the display's size for a full-screen window);
//   2. the window and its GL context (full screen, a window, or hidden);
//   3. the texture manager;
//   4. the off-screen targets (and, for a hidden window, a framebuffer of our
//      own, left bound, so that pixels are well defined whatever the window
//      system does with hidden windows);
//   5. one black frame;
//   6. the audio system and the music stream (when asked for);
//   7. the sync device and its 33 tracks, the noise shader, the images and
//      the meshes (when asked for);
//   8. playback (StartMusic), the last step, once everything has loaded.
// Teardown (Close), in order: the sync device, the audio objects, the
// meshes, the texture manager, the renderer.
//
// A failing step prints one line naming the cause, tears down whatever was
// made, and Open returns the status main returns: -1 (255) for the audio
// system, the music and the sync device, as for a window that cannot open;
// 1 for a missing or broken asset. Nothing is left for the process exit to
// release, so no library complains after our line.
//
// The working directory must already be the run folder (EnterRunFolder in
// main; tools enter the folder they were given). Main thread only; one
// session at a time, since the renderer and texture manager are singletons.
#include "Resources.h"

#include <cstdio>
#include <functional>

namespace audio {
class System;
class Sound;
class Channel;
} // namespace audio

namespace tzm {
class cRenderer;
}

enum SessionWindow {
    SESSION_FULLSCREEN, // the primary display at its current mode; the demo
    SESSION_WINDOWED,   // a normal window of width x height
    SESSION_HIDDEN,     // a hidden window of width x height drawing into our framebuffer
};

// The steps of Open and StartMusic, reported as each ends (for timing).
enum SessionStep {
    SESSION_STEP_WINDOW,  // renderer and window with its context
    SESSION_STEP_TARGETS, // texture manager, off-screen targets, black frame
    SESSION_STEP_AUDIO,   // audio system
    SESSION_STEP_STREAM,  // music stream opened
    SESSION_STEP_TRACKS,  // sync device and tracks
    SESSION_STEP_SHADER,  // noise shader
    SESSION_STEP_IMAGES,  // images
    SESSION_STEP_MESHES,  // meshes
    SESSION_STEP_PLAYING, // music playing
};

struct SessionOptions {
    // Starts every line the session prints (but the audio and asset lines,
    // whose forms are fixed).
    const char* program = "Demo";
    // Starts the asset lines (SetAssetProgram). "Demo" for the checkout's
    // demo and every tool, whose tests know them so; the installed player
    // names itself here too. Must outlive the session.
    const char* assetProgram = "Demo";
    SessionWindow window = SESSION_FULLSCREEN;
    // Windowed and hidden: the window's size, standing in for the display's.
    int width = 0;
    int height = 0;
    // Open the audio system and the music stream; StartMusic plays it.
    bool music = true;
    // Play on the silent output, never opening a device (tests).
    bool silentAudio = false;
    // Load the tracks, the noise shader, the images and the meshes.
    bool resources = true;
    // The edit mode's device holding the tracks compiled from the text
    // source: the session takes it over at Open (and frees it at Close, or
    // on a failure) and reads no track file.
    sync_device* trackDevice = nullptr;
    // Hidden: draw the mesh layers multisampled this many times (0: plain),
    // for smooth edges in captures; the demo's own window is never
    // multisampled.
    int samples = 0;
    // With samples: the mesh pass copies and resolves every pixel of the
    // frame, not only those its meshes can reach: the reference the bounded
    // pass is checked against.
    bool wholeFrameMeshPass = false;
    // Called as each step ends; may be empty.
    std::function<void(SessionStep)> onStep;
    // Where the engine's messages (the font's load lines, shader logs) and
    // the audio lines go while the session is open (tzm::SetMessageStream);
    // null for standard output, where the demo prints them. The edit mode
    // keeps standard output for its status lines.
    FILE* messages = nullptr;
};

// Start-up's first step, in main: makes the run folder the working directory
// (platform::EnterRunFolder with the demo's track file names). False when no
// folder holds data/; the run goes on and names what it cannot find.
bool EnterDemoRunFolder();

class DemoSession {
  public:
    DemoSession() = default;
    // Tears down whatever is still open.
    ~DemoSession();
    DemoSession(const DemoSession&) = delete;
    DemoSession& operator=(const DemoSession&) = delete;

    // Start-up steps 1 to 7. 0 when all is made; otherwise the exit status,
    // after one line, with everything torn down again.
    int Open(const SessionOptions& options);
    // Step 8: plays the music from its start. 0, or -1 after the audio line
    // with everything torn down.
    int StartMusic();
    // Teardown in order; safe to call on a session that is closed or half
    // open. 0, or -1 when releasing an audio object failed (its line printed,
    // the rest still torn down).
    int Close();

    bool IsOpen() const { return mRenderer != nullptr; }
    tzm::cRenderer* Renderer() const { return mRenderer; }
    DemoResources& Resources() { return mResources; }
    audio::System* AudioSystem() const { return mSystem; }
    // Null without music.
    audio::Sound* MusicSound() const { return mSound; }
    // Null until StartMusic.
    audio::Channel* MusicChannel() const { return mChannel; }
    int Width() const;
    int Height() const;

    const SessionOptions& Options() const { return mOptions; }

  private:
    int OpenWindow();
    int OpenAudio();
    int LoadResources();
    void Step(SessionStep step) const;

    SessionOptions mOptions;
    tzm::cRenderer* mRenderer = nullptr;
    bool mTextureManager = false;
    audio::System* mSystem = nullptr;
    audio::Sound* mSound = nullptr;
    audio::Channel* mChannel = nullptr;
    DemoResources mResources;
};
