// The demo: opens a full-screen window at the main display's size, streams
// the music and draws one frame each time the music row moves, until Escape,
// row 3061 or the end of the music.
#include "FrameLoop.h"
#include "MusicClock.h"
#include "Resources.h"
#include "Timeline.h"

#include "AudioStream.h"
#include "Display.h"
#include "Renderer.h"
#include "Singleton.h"
#include "TextureManager.h"

#include <epoxy/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

using tzm::cColor;
using tzm::cRenderer;
using tzm::cTextureManager;
using tzm::cVector2;
using tzm::tSingleton;

namespace {

const uint32_t kRequiredAudioVersion = 0x00044206;
const uint32_t kStreamMode =
    audio::MODE_2D | audio::MODE_SOFTWARE | audio::MODE_CREATESTREAM | audio::MODE_ACCURATETIME;

// Prints the audio error line; true when result is an error.
bool AudioFailed(audio::Result result) {
    if (result == audio::RESULT_OK) {
        return false;
    }
    std::printf("FMOD error! (%d) %s\n", static_cast<int>(result), audio::ErrorString(result));
    std::fflush(stdout);
    return true;
}

void DrawBlackFrame(cRenderer* renderer, cColor& clearColour) {
    renderer->BeginScene();
    renderer->Clear(clearColour);
    renderer->EndScene();
    renderer->Present();
}

} // namespace

int main() {
    tSingleton<cRenderer>::CreateSingleton();
    cRenderer* renderer = tSingleton<cRenderer>::GetSingleton();

    int displayWidth = 0;
    int displayHeight = 0;
    platform::MainDisplaySize(&displayWidth, &displayHeight);
    renderer->SetScaleFactor(cVector2(static_cast<float>(displayWidth) / 1280.0f,
                                      static_cast<float>(displayHeight) / 720.0f));
    if (!renderer->Init(displayWidth, displayHeight, true)) {
        // Without a context nothing can be drawn: say why and stop.
        std::fprintf(stderr, "Demo: cannot open a window: %s\n", renderer->GetInitError().c_str());
        tSingleton<cRenderer>::DestroySingleton();
        return -1;
    }

    // Resource stage: the texture manager.
    tSingleton<cTextureManager>::CreateSingleton();
    // Resource stage: the off-screen targets.
    renderer->InitPostProcessing();

    cColor clearColour(0.0f, 0.0f, 0.0f, 1.0f);
    DrawBlackFrame(renderer, clearColour);

    audio::System* system = nullptr;
    audio::Sound* sound = nullptr;
    audio::Channel* channel = nullptr;
    if (AudioFailed(audio::System_Create(&system))) {
        return -1;
    }
    uint32_t version = 0;
    if (AudioFailed(system->getVersion(&version))) {
        return -1;
    }
    if (version < kRequiredAudioVersion) {
        std::printf(
            "Error!  You are using an old version of FMOD %08x.  This program requires %08x\n",
            version, kRequiredAudioVersion);
        return -1;
    }
    if (AudioFailed(system->init(1, audio::INIT_NORMAL, nullptr))) {
        return -1;
    }
    if (AudioFailed(system->createStream(music_url, kStreamMode, nullptr, &sound))) {
        return -1;
    }

    // Resource stages: the sync device and its tracks, the noise shader, the
    // images and the meshes, all before the music starts.
    DemoResources resources;
    const int loaded = LoadDemoResources(resources);
    if (loaded < 0) {
        return -1;
    }
    if (loaded > 0) {
        // Missing assets were named one line each; stop before playing.
        ReleaseMeshStage(resources);
        DestroySyncStage(resources);
        sound->release();
        system->close();
        system->release();
        tSingleton<cTextureManager>::DestroySingleton();
        renderer->Shutdown();
        tSingleton<cRenderer>::DestroySingleton();
        return 1;
    }

    if (AudioFailed(system->playSound(-1, sound, false, &channel))) {
        return -1;
    }
    glEnable(GL_BLEND);

    FrameLoopHooks hooks;
    hooks.keepRunning = [renderer] { return renderer->Update(); };
    hooks.updateAudio = [system] { system->update(); };
    hooks.readRow = [channel] { return fmod_get_row(channel); };
    hooks.readTime = [] { return glfwGetTime(); };
    hooks.drawFrame = [renderer, &clearColour, &resources](double row, double t) {
        renderer->BeginScene();
        renderer->Clear(clearColour);
        DrawDemoFrame(resources, row, t);
        renderer->EndScene();
        renderer->Present();
    };
    // A waiting turn polls again soon; sleeping briefly keeps a core free
    // without missing a row (a row lasts 43 ms).
    hooks.wait = [] { std::this_thread::sleep_for(std::chrono::microseconds(500)); };
    hooks.endRow = std::min(kEndRow, MusicEndRow(sound));
    RunFrameLoop(hooks);

    DestroySyncStage(resources);

    if (AudioFailed(sound->release()) || AudioFailed(system->close()) ||
        AudioFailed(system->release())) {
        return -1;
    }

    ReleaseMeshStage(resources);
    // Resource stage: release the texture manager.
    tSingleton<cTextureManager>::DestroySingleton();
    renderer->Shutdown();
    tSingleton<cRenderer>::DestroySingleton();
    return 0;
}
