// The demo in a browser: the same start-up stages, frame loop and frame as
// the desktop demo (demo/), driven one turn per display frame because a page
// must hand control back to the browser after each. The page (index.html)
// passes the mode and the canvas size as arguments:
//   --size WxH        the canvas in device pixels (the page letterboxes it 16:9)
//   --row R           draw row R once and stand still, silent
//   --from R          show row R behind the start screen (playing from it waits
//                     for the audio layer's seek)
// Without --row, nothing plays until the page calls tzm_web_start() from a
// click or key press: browsers keep sound off until a gesture.
//
// Failures are printed on standard error, which the page shows, and reported
// through Module.tzmFailed; a drawn frame is announced through Module.tzmShown.
#include "FrameLoop.h"
#include "MusicClock.h"
#include "Resources.h"
#include "Timeline.h"
#include "Tunnels.h"

#include "AudioStream.h"
#include "GL.h"
#include "Renderer.h"
#include "Singleton.h"
#include "TextureManager.h"
#include "track.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using tzm::cColor;
using tzm::cRenderer;
using tzm::cTextureManager;
using tzm::cVector2;
using tzm::tSingleton;

namespace {

const uint32_t kStreamMode =
    audio::MODE_2D | audio::MODE_SOFTWARE | audio::MODE_CREATESTREAM | audio::MODE_ACCURATETIME;

// Everything the page's session holds between browser frames.
struct WebSession {
    cRenderer* renderer = nullptr;
    DemoResources resources;
    cColor clearColour{0.0f, 0.0f, 0.0f, 1.0f};
    audio::System* system = nullptr;
    audio::Sound* sound = nullptr;
    audio::Channel* channel = nullptr;
    double fromRow = 0.0;
    FrameLoopHooks hooks;
    FrameLoopResult progress;
    bool started = false;
};

WebSession gSession;

void Fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    EM_ASM(
        {
            if (Module.tzmFailed)
                Module.tzmFailed(UTF8ToString($0));
        },
        what);
}

void Shown(double row) {
    EM_ASM(
        {
            if (Module.tzmShown)
                Module.tzmShown($0);
        },
        row);
}

bool AudioFailed(audio::Result result) {
    if (result == audio::RESULT_OK) {
        return false;
    }
    char line[256];
    std::snprintf(line, sizeof line, "FMOD error! (%d) %s", static_cast<int>(result),
                  audio::ErrorString(result));
    Fail(line);
    return true;
}

void DrawRow(double row, double t) {
    cRenderer* renderer = gSession.renderer;
    renderer->BeginScene();
    renderer->Clear(gSession.clearColour);
    DrawDemoFrame(gSession.resources, row, t);
    renderer->EndScene();
    renderer->Present();
}

// Sets the tunnels' ring phase as if the frame one 60 fps step before row had
// been drawn, as the offline renderer does, so that a still row shows the same
// picture as demo-render's.
void WarmUpTunnels(double row) {
    const double previous = std::max(0.0, row - kRowsPerSecond / 60.0);
    const float move = sync_get_val(gSession.resources.tracks[TRACK_TUNNEL_MOVE], previous);
    for (int variant = 0; variant < 3; ++variant) {
        SetTunnelPhase(variant, NextTunnelMin(move));
    }
}

void BrowserFrame() {
    if (!StepFrameLoop(gSession.hooks, gSession.progress)) {
        emscripten_cancel_main_loop();
        gSession.channel->setPaused(true);
        EM_ASM({
            if (Module.tzmEnded)
                Module.tzmEnded();
        });
        return;
    }
    if (gSession.progress.drawnFrames == 1) {
        Shown(gSession.progress.lastRow);
    }
}

bool ParseRow(const char* text, double* row) {
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || !(value >= 0.0) || value > 1e6) {
        return false;
    }
    *row = value;
    return true;
}

} // namespace

extern "C" {

// The page's start gesture: opens the sound (allowed now), starts the music
// and the frame loop. Called once.
EMSCRIPTEN_KEEPALIVE void tzm_web_start() {
    if (gSession.started || !gSession.renderer) {
        return;
    }
    gSession.started = true;
    if (AudioFailed(audio::System_Create(&gSession.system)) ||
        AudioFailed(gSession.system->init(1, audio::INIT_NORMAL, nullptr)) ||
        AudioFailed(
            gSession.system->createStream(music_url, kStreamMode, nullptr, &gSession.sound))) {
        return;
    }
    if (AudioFailed(gSession.system->playSound(-1, gSession.sound, true, &gSession.channel))) {
        return;
    }
    gSession.channel->setPaused(false);

    audio::System* system = gSession.system;
    audio::Channel* channel = gSession.channel;
    gSession.hooks.keepRunning = [] { return gSession.renderer->Update(); };
    gSession.hooks.updateAudio = [system] { system->update(); };
    gSession.hooks.readRow = [channel] { return fmod_get_row(channel); };
    gSession.hooks.readTime = [] { return glfwGetTime(); };
    gSession.hooks.drawFrame = DrawRow;
    // The browser paces the turns: a waiting turn just hands control back.
    gSession.hooks.wait = [] {};
    // The audio layer cannot seek yet, so the music and the rows start at 0
    // whatever --from asked; only the picture behind the start screen honours it.
    gSession.progress = FrameLoopResult();
    emscripten_set_main_loop(BrowserFrame, 0, 0);
}

// The row of the last turn, for the page and its tests.
EMSCRIPTEN_KEEPALIVE double tzm_web_row() {
    return gSession.progress.lastRow;
}

// Draws row again, as a still does; for measuring the frame's cost.
EMSCRIPTEN_KEEPALIVE void tzm_web_draw(double row) {
    if (gSession.renderer) {
        DrawRow(row, row / kRowsPerSecond);
    }
}

// The frames drawn since the start gesture.
EMSCRIPTEN_KEEPALIVE double tzm_web_drawn_frames() {
    return static_cast<double>(gSession.progress.drawnFrames);
}

} // extern "C"

int main(int argc, char** argv) {
    int width = 1280;
    int height = 720;
    bool still = false;
    double row = 0.0;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--size") == 0) {
            if (std::sscanf(argv[i + 1], "%dx%d", &width, &height) != 2 || width < 16 ||
                height < 9 || width > 16384 || height > 16384) {
                Fail("Demo: bad canvas size");
                return 1;
            }
        } else if (std::strcmp(argv[i], "--row") == 0 || std::strcmp(argv[i], "--from") == 0) {
            if (!ParseRow(argv[i + 1], &row)) {
                Fail("Demo: the row must be a number from 0 on");
                return 1;
            }
            still = std::strcmp(argv[i], "--row") == 0;
        }
    }

    tSingleton<cRenderer>::CreateSingleton();
    cRenderer* renderer = tSingleton<cRenderer>::GetSingleton();
    renderer->SetScaleFactor(
        cVector2(static_cast<float>(width) / 1280.0f, static_cast<float>(height) / 720.0f));
    if (!renderer->Init(width, height, false)) {
        char line[512];
        std::snprintf(line, sizeof line, "Demo: cannot open a window: %s",
                      renderer->GetInitError().c_str());
        Fail(line);
        return 1;
    }
    gSession.renderer = renderer;
    tSingleton<cTextureManager>::CreateSingleton();
    renderer->InitPostProcessing();

    const int loaded = LoadDemoResources(gSession.resources);
    if (loaded != 0) {
        Fail(loaded < 0 ? "Demo: cannot create the sync device"
                        : "Demo: missing data files (named above)");
        gSession.renderer = nullptr;
        return 1;
    }
    glEnable(GL_BLEND);

    if (still) {
        WarmUpTunnels(row);
        DrawRow(row, row / kRowsPerSecond);
        Shown(row);
        return 0;
    }
    // Behind the start screen: the first row of the demo.
    gSession.fromRow = row;
    DrawRow(row, row / kRowsPerSecond);
    EM_ASM({
        if (Module.tzmWaiting)
            Module.tzmWaiting();
    });
    return 0;
}
