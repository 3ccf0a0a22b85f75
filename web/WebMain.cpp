// The demo in a browser: the demo's own session (start-up, frame, teardown)
// and frame loop, driven one turn per display frame because a page must hand
// control back to the browser after each. The page (index.html) passes the
// mode and the canvas size as arguments:
//   --size WxH        the canvas in device pixels (the page letterboxes it 16:9)
//   --row R           draw row R once and stand still, silent
//   --from R          start playing at row R
// Without --row, nothing plays until the page calls tzm_web_start() from a
// click or key press: browsers keep sound off until a gesture.
//
// Failures are printed as the desktop demo prints them, which the page shows,
// and reported through Module.tzmFailed; a drawn frame is announced through
// Module.tzmShown. The page's controls call the tzm_web_* functions below.
#include "FrameLoop.h"
#include "MusicClock.h"
#include "Player.h"
#include "Session.h"

#include "AudioStream.h"
#include "Renderer.h"

#define GLFW_INCLUDE_NONE
#include <AL/al.h>
#include <GLFW/glfw3.h>
#include <emscripten.h>
#include <link.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Everything the page's run holds between browser frames. Static: the
// browser keeps the module alive after main returns.
struct WebRun {
    DemoSession session;
    // Made once the session is open.
    std::unique_ptr<DemoPlayer> player;
    double fromRow = 0.0;
    FrameLoopHooks hooks;
    FrameLoopResult progress;
    bool started = false;
    bool paused = false;
    bool ended = false;
};

WebRun gRun;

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

// A frame that does not follow on from the last one drawn: a still, the
// start screen, a paused run redrawn at a new size. The player draws it as
// demo-render draws a still.
void DrawStill(double row) {
    // The canvas may have been resized since the last frame (tzm_web_resize).
    gRun.session.Renderer()->FollowFramebufferSize();
    gRun.player->Jump(row);
    gRun.player->Draw(row, row / kRowsPerSecond);
    gRun.player->Present();
}

void BrowserFrame() {
    if (!StepFrameLoop(gRun.hooks, gRun.progress)) {
        emscripten_cancel_main_loop();
        gRun.ended = true;
        gRun.session.MusicChannel()->setPaused(true);
        EM_ASM({
            if (Module.tzmEnded)
                Module.tzmEnded();
        });
        return;
    }
    if (gRun.progress.drawnFrames == 1) {
        Shown(gRun.progress.lastRow);
    }
}

// The row the music ends at: the loop's end row once the music is open.
double EndRow() {
    return gRun.player ? gRun.player->EndRow() : kEndRow;
}

bool ParseRow(const char* text, double* row) {
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    // Any finite row parses; one past the end is refused with its own words.
    if (end == text || *end != '\0' || !(value >= 0.0) || !std::isfinite(value)) {
        return false;
    }
    *row = value;
    return true;
}

} // namespace

extern "C" {

// The page's start gesture: plays the music (allowed now) from the row the
// link asked for and starts the frame loop. Called once.
EMSCRIPTEN_KEEPALIVE void tzm_web_start() {
    DemoSession& session = gRun.session;
    if (gRun.started || !session.IsOpen() || !session.MusicSound()) {
        return;
    }
    gRun.started = true;
    if (session.StartMusic() != 0) {
        Fail("Demo: the music cannot play (see the line above)");
        return;
    }
    DemoPlayer& player = *gRun.player;
    const double endRow = player.EndRow();
    if (gRun.fromRow > 0.0) {
        if (gRun.fromRow >= endRow) {
            Fail("Demo: the row to start from is past the end of the music");
            return;
        }
        // The first frame of a run from a row is demo-render's frame there.
        const int sought = player.Seek(gRun.fromRow);
        if (sought != audio::RESULT_OK) {
            char line[256];
            std::snprintf(line, sizeof line, "FMOD error! (%d) %s", sought,
                          audio::ErrorString(static_cast<audio::Result>(sought)));
            Fail(line);
            return;
        }
    }

    // The browser paces the turns: a waiting turn just hands control back.
    // Every frame follows the canvas's size (tzm_web_resize).
    gRun.hooks = player.LoopHooks([] { return glfwGetTime(); }, true, [] {});
    gRun.progress = FrameLoopResult();
    // The loop draws when the row differs from the last one: starting from
    // the seek row draws at once, as starting from 0 does.
    gRun.progress.lastRow = -1.0;
    emscripten_set_main_loop(BrowserFrame, 0, 0);
}

// The music's row now, for the page and its tests: read, not updated (the
// loop's next turn draws it), so that a seek is seen at once and two quick
// seeks add up. Before the start gesture, the row the run will start from
// (the one drawn behind the start screen); once ended, the last row drawn.
EMSCRIPTEN_KEEPALIVE double tzm_web_row() {
    audio::Channel* channel = gRun.session.MusicChannel();
    if (!gRun.started || !channel) {
        return gRun.fromRow;
    }
    return gRun.ended ? gRun.progress.lastRow : gRun.player->Row();
}

// The row the run ends at (the page's seek bar spans 0 to this).
EMSCRIPTEN_KEEPALIVE double tzm_web_length() {
    return EndRow();
}

// Holds or resumes the music; the frame loop stands still with its clock.
EMSCRIPTEN_KEEPALIVE void tzm_web_set_paused(int paused) {
    audio::Channel* channel = gRun.session.MusicChannel();
    if (!channel || !gRun.started || gRun.ended) {
        return;
    }
    gRun.paused = paused != 0;
    channel->setPaused(gRun.paused);
}

// Moves the music to row (held inside the music, whose last frame refuses a
// seek), with the tunnels warmed up as for a run from a row; the loop draws
// the new row on its next turn, paused or not. Returns the row sought, or -1
// when the seek failed (its line printed).
EMSCRIPTEN_KEEPALIVE double tzm_web_seek(double row) {
    audio::Channel* channel = gRun.session.MusicChannel();
    if (!channel || !gRun.started || gRun.ended || std::isnan(row)) {
        return -1.0;
    }
    const double target = std::clamp(row, 0.0, std::max(0.0, EndRow() - 0.01));
    const int sought = gRun.player->Seek(target);
    if (sought != audio::RESULT_OK) {
        std::fprintf(stderr, "Demo: cannot seek the music to row %.2f: %s\n", target,
                     audio::ErrorString(static_cast<audio::Result>(sought)));
        return -1.0;
    }
    return target;
}

// The music's loudness, 0 to 1 (the listener's gain: the whole output).
EMSCRIPTEN_KEEPALIVE void tzm_web_set_volume(double volume) {
    if (gRun.session.AudioSystem()) {
        alListenerf(AL_GAIN, static_cast<float>(std::clamp(volume, 0.0, 1.0)));
    }
}

// The canvas's new size in device pixels, from the page on every resize.
// Emscripten's glfwSetWindowSize would leave full screen (and ask for it when
// the size is the screen's), and its canvas-resize path takes the screen's
// size in full screen, so the window record is set here; the next frame
// follows it.
// A run that stands still (a still, the start screen, paused, ended) draws
// its row again at once.
EMSCRIPTEN_KEEPALIVE void tzm_web_resize(int width, int height) {
    if (!gRun.session.IsOpen() || width < 16 || height < 9 || width > 16384 || height > 16384) {
        return;
    }
    tzm::cRenderer* renderer = gRun.session.Renderer();
    if (width == renderer->GetWidth() && height == renderer->GetHeight()) {
        return;
    }
    EM_ASM(
        {
            Module.canvas.width = $0;
            Module.canvas.height = $1;
            if (GLFW.active) {
                GLFW.active.width = $0;
                GLFW.active.height = $1;
            }
        },
        width, height);
    if (!gRun.started || gRun.paused || gRun.ended) {
        DrawStill(tzm_web_row());
    }
}

// Draws row again, as a still does; for measuring the frame's cost.
EMSCRIPTEN_KEEPALIVE void tzm_web_draw(double row) {
    if (gRun.player) {
        gRun.player->Draw(row, row / kRowsPerSecond);
        gRun.player->Present();
    }
}

// The frames drawn since the start gesture.
EMSCRIPTEN_KEEPALIVE double tzm_web_drawn_frames() {
    return static_cast<double>(gRun.progress.drawnFrames);
}

// Emscripten's C library declares this but has none; the session calls it to
// keep a desktop GL driver mapped, and a page has no driver of its own.
int dl_iterate_phdr(int (*)(struct dl_phdr_info*, size_t, void*), void*) {
    return 0;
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
    if (row > kEndRow) {
        char line[128];
        std::snprintf(line, sizeof line, "Demo: row %g is past the end: the last row is %g", row,
                      kEndRow);
        Fail(line);
        return 1;
    }
    // Behind the start screen (or as the still): the row the run starts from.
    gRun.fromRow = row;

    // The preloaded package is the run folder, mounted at the root.
    EnterDemoRunFolder();
    SessionOptions options;
    options.program = "Demo";
    options.window = SESSION_WINDOWED;
    options.width = width;
    options.height = height;
    // A still is silent. Otherwise the stream opens now and plays on the
    // gesture (the page's audio context resumes on it).
    options.music = !still;
    // Each start-up step's end, on the page's clock, for the load figures.
    options.onStep = [](SessionStep step) {
        EM_ASM(
            {
                (Module.tzmSteps = Module.tzmSteps || []).push([ $0, performance.now() ]);
            },
            static_cast<int>(step));
    };
    const int status = gRun.session.Open(options);
    if (status != 0) {
        Fail(status == 1 ? "Demo: missing or broken data files (named above)"
                         : "Demo: start-up failed (see the line above)");
        return 1;
    }

    // On a page, Escape leaves full screen (the browser's own key); the
    // viewer ends the demo by leaving the page, not by that key.
    gRun.session.Renderer()->SetEscapeQuits(false);
    gRun.player.reset(new DemoPlayer(gRun.session));
    DrawStill(row);
    if (still) {
        Shown(row);
        return 0;
    }
    EM_ASM({
        if (Module.tzmWaiting)
            Module.tzmWaiting();
    });
    return 0;
}
