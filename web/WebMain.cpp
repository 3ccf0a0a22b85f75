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
// Module.tzmShown.
#include "FrameLoop.h"
#include "MusicClock.h"
#include "Player.h"
#include "Session.h"

#include "AudioStream.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <emscripten.h>
#include <link.h>

#include <algorithm>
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

void DrawRow(double row, double t) {
    gRun.player->Draw(row, t);
    gRun.player->Present();
}

void BrowserFrame() {
    if (!StepFrameLoop(gRun.hooks, gRun.progress)) {
        emscripten_cancel_main_loop();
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
    gRun.hooks = player.LoopHooks([] { return glfwGetTime(); }, false, [] {});
    gRun.progress = FrameLoopResult();
    // The loop draws when the row differs from the last one: starting from
    // the seek row draws at once, as starting from 0 does.
    gRun.progress.lastRow = -1.0;
    emscripten_set_main_loop(BrowserFrame, 0, 0);
}

// The row of the last turn, for the page and its tests.
EMSCRIPTEN_KEEPALIVE double tzm_web_row() {
    return gRun.progress.lastRow;
}

// Draws row again, as a still does; for measuring the frame's cost.
EMSCRIPTEN_KEEPALIVE void tzm_web_draw(double row) {
    if (gRun.player) {
        DrawRow(row, row / kRowsPerSecond);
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

    gRun.player.reset(new DemoPlayer(gRun.session));
    // A still (or the first frame of a run from a row) is demo-render's frame.
    gRun.player->Jump(row);
    DrawRow(row, row / kRowsPerSecond);
    if (still) {
        Shown(row);
        return 0;
    }
    // Behind the start screen: the row the run will start from.
    gRun.fromRow = row;
    EM_ASM({
        if (Module.tzmWaiting)
            Module.tzmWaiting();
    });
    return 0;
}
