// demo-bench: the figures behind the demo's speed and memory goals, printed as
// one table. Each measurement runs in a fresh child process of this program
// (the same executable with --child), so that start-up is timed from a real
// process start, peak memory belongs to one job, and no measurement inherits
// another's GL state or warm caches.
//
// Drawing goes into a framebuffer of our own behind a hidden window, as in
// demo-render, so any size gives well-defined pixels under Xvfb.
#include "FrameLoop.h"
#include "MusicClock.h"
#include "Resources.h"
#include "Session.h"
#include "Timeline.h"
#include "Tunnels.h"

#include "AudioStream.h"
#include "GL.h"
#include "Renderer.h"
#include "Singleton.h"
#include "TextureManager.h"
#include "track.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using tzm::cColor;
using tzm::cRenderer;
using tzm::cTextureManager;
using tzm::cVector2;
using tzm::tSingleton;

namespace {

const char* const kUsage =
    "usage: demo-bench --dir RUNDIR [--quick] [--only LIST] [--frames N]\n"
    "\n"
    "Measures the demo found in RUNDIR (the folder holding data/ and the track\n"
    "files, e.g. build/demo) and prints a table with the targets beside the\n"
    "figures. Needs an X display (run it under xvfb-run) and an audio output\n"
    "(ALSOFT_DRIVERS=null will do).\n"
    "\n"
    "  cpu     CPU time of one frame with every layer on (tracks built in\n"
    "          memory), on the thread's CPU clock with glFinish() before the\n"
    "          measured part and the driver's remaining work finished after it;\n"
    "          then its pure-CPU parts: the 29 tracks of RUNDIR evaluated at\n"
    "          rows across the demo, DeformWobbleBox, the tunnel path math.\n"
    "          Median and p95 over 300 frames (--quick: 100); targets are\n"
    "          judged on the median.\n"
    "  launch  process start to music start through the demo's start-up\n"
    "          stages (hidden 1920x1080 window), wall clock, median of 5\n"
    "          launches (--quick: 3). Process start is the parent's fork, so\n"
    "          exec and dynamic loading count; the stages are timed in the child.\n"
    "  render  offline rendering at 1280x720 and 1920x1080: real rows spread\n"
    "          over the whole demo drawn and read back (glReadPixels RGB),\n"
    "          beside a bare loop of full-screen textured blended quads that\n"
    "          fill as many pixels as the demo's frames do (counted with a\n"
    "          GL_SAMPLES_PASSED query over the same rows). 60 rows (--quick: 20).\n"
    "          Pixels and time also with every layer drawn (DRAW_EVERYTHING),\n"
    "          as frames were drawn before hidden layers were skipped.\n"
    "  memory  every 60 fps frame of rows 0..3061 at 320x180 (--quick: every\n"
    "          fourth), VmRSS and VmHWM from /proc/self/status before and after\n"
    "          loading, after 100 frames and at the end; then the same run again,\n"
    "          whose growth tells a leak of ours from the driver's caches filling.\n"
    "\n"
    "  --only LIST  comma-separated subset of cpu,launch,render,memory\n"
    "  --quick      fewer frames and launches (about a minute)\n"
    "  --frames N   frames (rows) for cpu and render instead of their defaults\n"
    "\n"
    "  Not in the table, for instruction counts under callgrind; run from RUNDIR:\n"
    "    valgrind --tool=callgrind --toggle-collect='DeformWobbleBox*' \\\n"
    "        demo-bench --child deform --frames 20\n"
    "  (the wobble box deformed N times without GL, with its CPU time and the\n"
    "  VmRSS growth over the calls), or --toggle-collect='DrawDemoFrame*' with\n"
    "  --child cpu --frames 4 for whole frames.\n"
    "\n"
    "Wall-clock figures move with the machine's load; run it on a quiet machine\n"
    "for figures to compare.\n";

const double kNsPerSec = 1e9;

double Seconds(clockid_t clock) {
    timespec now;
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / kNsPerSec;
}

double ThreadCpuSec() {
    return Seconds(CLOCK_THREAD_CPUTIME_ID);
}
double WallSec() {
    return Seconds(CLOCK_MONOTONIC);
}

double Percentile(std::vector<double> samples, double fraction) {
    if (samples.empty()) {
        return 0.0;
    }
    std::sort(samples.begin(), samples.end());
    const size_t index =
        static_cast<size_t>(fraction * static_cast<double>(samples.size() - 1) + 0.5);
    return samples[std::min(index, samples.size() - 1)];
}

// --- the table ---
// Children print tab-separated records on stdout; the parent lays them out.
//   head <TAB> text
//   row  <TAB> what <TAB> figure <TAB> detail <TAB> target <TAB> verdict

void PrintHead(const std::string& text) {
    std::printf("head\t%s\n", text.c_str());
}

void PrintRow(const std::string& what, const std::string& figure, const std::string& detail,
              const std::string& target, const std::string& verdict) {
    std::printf("row\t%s\t%s\t%s\t%s\t%s\n", what.c_str(), figure.c_str(), detail.c_str(),
                target.c_str(), verdict.c_str());
}

std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

const char* Verdict(bool met) {
    return met ? "met" : "MISSED";
}

// --- the off-screen demo ---

// VmRSS and VmHWM in kB; false when /proc/self/status cannot be read.
bool ReadMemory(long* rssKb, long* peakKb) {
    FILE* file = std::fopen("/proc/self/status", "r");
    if (!file) {
        return false;
    }
    char line[256];
    *rssKb = -1;
    *peakKb = -1;
    while (std::fgets(line, sizeof line, file)) {
        std::sscanf(line, "VmRSS: %ld", rssKb);
        std::sscanf(line, "VmHWM: %ld", peakKb);
    }
    std::fclose(file);
    return *rssKb >= 0 && *peakKb >= 0;
}

// Hidden window, texture manager, post-processing targets, our framebuffer
// and every demo resource, in the demo's order, without the music. False
// after one line. rssBeforeResourcesKb, when given, receives VmRSS before the
// resources load.
bool OpenDemo(DemoSession* session, int width, int height, long* rssBeforeResourcesKb = nullptr) {
    SessionOptions options;
    options.program = "demo-bench";
    options.window = SESSION_HIDDEN;
    options.width = width;
    options.height = height;
    options.music = false;
    bool memoryRead = true;
    if (rssBeforeResourcesKb) {
        options.onStep = [rssBeforeResourcesKb, &memoryRead](SessionStep step) {
            long peakKb = 0;
            if (step == SESSION_STEP_TARGETS) {
                memoryRead = ReadMemory(rssBeforeResourcesKb, &peakKb);
            }
        };
    }
    if (session->Open(options) != 0) {
        return false;
    }
    if (!memoryRead) {
        std::fprintf(stderr, "demo-bench: cannot read /proc/self/status\n");
        return false;
    }
    return true;
}

void DrawFrame(DemoResources& resources, double row, double t,
               FrameDrawing drawing = DRAW_VISIBLE) {
    cRenderer* renderer = tSingleton<cRenderer>::GetSingleton();
    cColor black(0.0f, 0.0f, 0.0f, 1.0f);
    renderer->BeginScene();
    renderer->Clear(black);
    DrawDemoFrame(resources, row, t, drawing);
    renderer->EndScene();
}

// --- cpu: our own work in one frame ---

// Every layer on at once, which the choreography never does. One step key
// per track, except the moving ones: a linear key from row 0 to row 1000, so
// that the tunnel travels and the wobble box changes shape from frame to frame.
struct LayerKey {
    DemoTrack track;
    float value;
    float valueAtRow1000;
};

const LayerKey kEveryLayerOn[TRACK_COUNT] = {
    {TRACK_FADE_BG_WHITE, 0.1f, 0.1f},
    {TRACK_FADE_FG_BLACK, 0.1f, 0.1f},
    {TRACK_FADE_FG_NOISE, 0.3f, 0.3f},
    {TRACK_TUNNEL_MOVE, 0.0f, 300.0f},
    {TRACK_TUNNEL_VARIATION, 0.0f, 0.0f},
    {TRACK_TUNNEL_TEXTURE, 0.0f, 0.0f},
    {TRACK_HAT_X, 0.0f, 0.0f},
    {TRACK_HAT_Y, -0.1f, -0.1f},
    {TRACK_HAT_Z, -4.0f, -4.0f},
    {TRACK_HAT_VISIBLE, 1.0f, 1.0f},
    {TRACK_KOVIMAGE_VISIBLE, 0.5f, 0.5f},
    {TRACK_KOV_K_X, 0.0f, 360.0f},
    {TRACK_KOV_K_Y, 0.0f, 180.0f},
    {TRACK_KOV_O_Y, 0.0f, 720.0f},
    {TRACK_KOV_V_X, 0.0f, -360.0f},
    {TRACK_KOV_V_Y, 0.0f, -180.0f},
    {TRACK_KOV_VISIBLE, 1.0f, 1.0f},
    {TRACK_WOBBLE_VISIBLE, 1.0f, 1.0f},
    {TRACK_WOBBLE_X, 0.0f, 0.0f},
    {TRACK_WOBBLE_Y, 0.0f, 0.0f},
    {TRACK_WOBBLE_Z, -2.4f, -2.4f},
    {TRACK_WOBBLE_PARAM1, 2.0f, 12.0f},
    {TRACK_WOBBLE_PARAM2, 3.0f, 9.0f},
    {TRACK_WOBBLE_TIME, 0.0f, 24.0f},
    {TRACK_BGIMAGE_TYPE, 1.0f, 1.0f},
    {TRACK_FGIMAGETYPE, 1.0f, 1.0f},
    {TRACK_OVERLAY_INDEX, 9.0f, 9.0f},
    {TRACK_OVERLAY_COLOUR, 1.0f, 1.0f},
    {TRACK_OVERLAY_ALPHA, 0.8f, 0.8f},
};

// Tracks of the plain sync structures, owned here for the child's lifetime.
struct MemoryTracks {
    sync_track tracks[TRACK_COUNT];
    track_key keys[TRACK_COUNT][2];
};

void BuildEveryLayerOn(MemoryTracks* memory, DemoResources* resources) {
    for (const LayerKey& layer : kEveryLayerOn) {
        const int i = layer.track;
        track_key* keys = memory->keys[i];
        const bool moving = layer.value != layer.valueAtRow1000;
        keys[0] = {0, layer.value, moving ? KEY_LINEAR : KEY_STEP};
        keys[1] = {1000, layer.valueAtRow1000, KEY_STEP};
        memory->tracks[i].name = const_cast<char*>(kTrackNames[i]);
        memory->tracks[i].keys = keys;
        memory->tracks[i].num_keys = moving ? 2 : 1;
        resources->tracks[i] = &memory->tracks[i];
    }
}

void PrintCpuRow(const std::string& what, const std::vector<double>& samplesSec, double targetMs) {
    const double medianMs = Percentile(samplesSec, 0.5) * 1e3;
    const double p95Ms = Percentile(samplesSec, 0.95) * 1e3;
    const bool hasTarget = targetMs > 0.0;
    PrintRow(what, Format("%.4f ms", medianMs), Format("p95 %.4f ms", p95Ms),
             hasTarget ? Format("<= %.1f ms", targetMs) : "",
             hasTarget ? Verdict(medianMs <= targetMs) : "");
}

int RunCpu(int frames) {
    DemoSession session;
    if (!OpenDemo(&session, 1280, 720)) {
        return 1;
    }
    DemoResources& resources = session.Resources();
    const sync_track* runFolderTracks[TRACK_COUNT];
    std::copy(resources.tracks, resources.tracks + TRACK_COUNT, runFolderTracks);
    MemoryTracks memory;
    BuildEveryLayerOn(&memory, &resources);

    // Frames at 60 fps from row 0: the first ones warm caches and the driver's
    // state, and are not counted.
    const int warmUp = std::min(20, frames);
    std::vector<double> frameSec;
    for (int i = 0; i < warmUp + frames; ++i) {
        const double t = i / 60.0;
        glFinish();
        const double start = ThreadCpuSec();
        DrawFrame(resources, t * kRowsPerSecond, t);
        const double spent = ThreadCpuSec() - start;
        // The rasteriser's share stays outside the measured part.
        glFinish();
        if (i >= warmUp) {
            frameSec.push_back(spent);
        }
    }

    // Track evaluation: the run folder's real tracks (many keys each, so the
    // key search is exercised), at rows spread over the demo. One evaluation
    // of 29 tracks is about a clock read long, so each sample times a batch.
    const int batch = 200;
    std::vector<double> trackSec;
    volatile float sink = 0.0f;
    for (int i = 0; i < frames; ++i) {
        const double row = kEndRow * (i + 0.5) / frames;
        float sum = 0.0f;
        const double start = ThreadCpuSec();
        for (int b = 0; b < batch; ++b) {
            for (const sync_track* track : runFolderTracks) {
                sum += sync_get_val(track, row + b * 1e-4);
            }
        }
        trackSec.push_back((ThreadCpuSec() - start) / batch);
        sink = sink + sum;
    }

    std::vector<double> deformSec;
    for (int i = 0; i < frames; ++i) {
        const float w = 24.0f * i / frames;
        const double start = ThreadCpuSec();
        DeformWobbleBox(resources, 2.0f + w * 0.4f, 3.0f + w * 0.25f, w);
        deformSec.push_back(ThreadCpuSec() - start);
    }

    // The path math of the longest tunnel (Tunnel2: the view shift and 20
    // rings, x and y each), batched like the tracks.
    std::vector<double> pathSec;
    for (int i = 0; i < frames; ++i) {
        const float p = 300.0f * i / frames;
        float sum = 0.0f;
        const double start = ThreadCpuSec();
        for (int b = 0; b < batch; ++b) {
            const float move = p + b * 1e-3f;
            sum += TunnelPathX(move) + TunnelPathY(move);
            for (int ring = 0; ring < 20; ++ring) {
                const float q = move + static_cast<float>(ring);
                sum += TunnelPathX(q) + TunnelPathY(q);
            }
        }
        pathSec.push_back((ThreadCpuSec() - start) / batch);
        sink = sink + sum;
    }

    char head[160];
    std::snprintf(head, sizeof head,
                  "1. CPU time of one frame, every layer on (tunnel 1), 1280x720, %d frames, "
                  "thread CPU clock",
                  frames);
    PrintHead(head);
    PrintCpuRow("frame function (our calls + GL front end)", frameSec, 0.0);
    PrintCpuRow("  track evaluation, 29 real tracks", trackSec, 0.0);
    PrintCpuRow("  DeformWobbleBox (deform, normals, render object)", deformSec, 0.0);
    PrintCpuRow("  tunnel path math (21 points)", pathSec, 0.0);
    std::vector<double> ownSec(frames);
    for (int i = 0; i < frames; ++i) {
        ownSec[i] = trackSec[i] + deformSec[i] + pathSec[i];
    }
    PrintCpuRow("  sum of the pure-CPU parts", ownSec, 0.3);
    return 0;
}

// --- launch: process start to music start ---

void PrintStage(const char* name, double seconds) {
    std::printf("stage\t%s\t%.6f\n", name, seconds);
}

const char* StageName(SessionStep step) {
    switch (step) {
    case SESSION_STEP_WINDOW:
        return "window and GL (renderer Init)";
    case SESSION_STEP_TARGETS:
        return "texture manager, post targets, black frame";
    case SESSION_STEP_AUDIO:
        return "audio system";
    case SESSION_STEP_STREAM:
        return "music stream opened";
    case SESSION_STEP_TRACKS:
        return "sync device and 29 tracks";
    case SESSION_STEP_SHADER:
        return "noise shader";
    case SESSION_STEP_IMAGES:
        return "33 images";
    case SESSION_STEP_MESHES:
        return "5 meshes";
    case SESSION_STEP_PLAYING:
        return "music playing";
    }
    return "?";
}

// The demo's start-up, stage by stage, through the demo's own session (a
// hidden window in place of the full-screen one); prints each stage's end as
// seconds after forkWallSec (the parent's clock just before it forked this
// process).
int RunLaunch(double forkWallSec, double mainWallSec) {
    PrintStage("exec and load to main()", mainWallSec - forkWallSec);
    SessionOptions options;
    options.program = "demo-bench";
    options.window = SESSION_HIDDEN;
    options.width = 1920;
    options.height = 1080;
    options.onStep = [forkWallSec](SessionStep step) {
        PrintStage(StageName(step), WallSec() - forkWallSec);
    };
    DemoSession session;
    if (session.Open(options) != 0 || session.StartMusic() != 0) {
        return 1;
    }
    return session.Close() == 0 ? 0 : 1;
}

// --- render: offline throughput against a bare loop ---

// Counts immediate-mode primitives and array draws by wrapping epoxy's
// resolved entry points; the demo's code is untouched.
long gBeginCount = 0;
long gArrayDrawCount = 0;
decltype(epoxy_glBegin) gRealBegin = nullptr;
decltype(epoxy_glDrawArrays) gRealDrawArrays = nullptr;
decltype(epoxy_glDrawElements) gRealDrawElements = nullptr;

void GLAPIENTRY CountingBegin(GLenum mode) {
    ++gBeginCount;
    gRealBegin(mode);
}
void GLAPIENTRY CountingDrawArrays(GLenum mode, GLint first, GLsizei count) {
    ++gArrayDrawCount;
    gRealDrawArrays(mode, first, count);
}
void GLAPIENTRY CountingDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
    ++gArrayDrawCount;
    gRealDrawElements(mode, count, type, indices);
}

// Epoxy's pointers start at stubs that resolve the driver's function on the
// first call and would call our wrapper again, for ever, if it were already in
// place; so every pointer is resolved with an empty call before the swap.
void StartCountingDraws(bool on) {
    if (on) {
        glBegin(GL_QUADS);
        glEnd();
        glDrawArrays(GL_TRIANGLES, 0, 0);
        glDrawElements(GL_TRIANGLES, 0, GL_UNSIGNED_SHORT, nullptr);
        gRealBegin = epoxy_glBegin;
        gRealDrawArrays = epoxy_glDrawArrays;
        gRealDrawElements = epoxy_glDrawElements;
        epoxy_glBegin = CountingBegin;
        epoxy_glDrawArrays = CountingDrawArrays;
        epoxy_glDrawElements = CountingDrawElements;
    } else {
        epoxy_glBegin = gRealBegin;
        epoxy_glDrawArrays = gRealDrawArrays;
        epoxy_glDrawElements = gRealDrawElements;
    }
}

// The same drawing as a frame of the demo would need at the least: clear,
// then quads over the whole window with a real image, blended, in the pixel
// projection; no tracks, no state changes between quads.
void DrawBareFrame(int width, int height, int texture, int quads) {
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, width, height, 0.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    tSingleton<cTextureManager>::GetSingleton()->BindTexture(texture);
    glColor4f(1.0f, 1.0f, 1.0f, 0.5f);
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    for (int i = 0; i < quads; ++i) {
        glBegin(GL_QUADS);
        glTexCoord2f(0.0f, 1.0f);
        glVertex2f(0.0f, h);
        glTexCoord2f(1.0f, 1.0f);
        glVertex2f(w, h);
        glTexCoord2f(1.0f, 0.0f);
        glVertex2f(w, 0.0f);
        glTexCoord2f(0.0f, 0.0f);
        glVertex2f(0.0f, 0.0f);
        glEnd();
    }
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_DEPTH_TEST);
}

int RunRender(int width, int height, int frames) {
    DemoSession session;
    if (!OpenDemo(&session, width, height)) {
        return 1;
    }
    DemoResources& resources = session.Resources();
    std::vector<double> rows;
    for (int i = 0; i < frames; ++i) {
        rows.push_back(kEndRow * (i + 0.5) / frames);
    }
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);

    // Counting pass, which also warms up: the pixels each frame writes (every
    // fragment that passes the depth test), in whole windows; and the same
    // with every layer drawn, as frames were before hidden layers were
    // skipped. The tunnel phase is set from the row before each frame, so
    // that both passes draw the same rings.
    GLuint query = 0;
    glGenQueries(1, &query);
    auto countWindows = [&](FrameDrawing drawing) {
        double windows = 0.0;
        for (double row : rows) {
            const float move = sync_get_val(resources.tracks[TRACK_TUNNEL_MOVE], row - 1.0);
            for (float& phase : resources.tunnelPhases.tunnelMin) {
                phase = NextTunnelMin(move);
            }
            glBeginQuery(GL_SAMPLES_PASSED, query);
            DrawFrame(resources, row, row / kRowsPerSecond, drawing);
            glEndQuery(GL_SAMPLES_PASSED);
            GLuint samples = 0;
            glGetQueryObjectuiv(query, GL_QUERY_RESULT, &samples);
            windows += static_cast<double>(samples) / (static_cast<double>(width) * height);
        }
        return windows / frames;
    };
    const double everyLayerWindows = countWindows(DRAW_EVERYTHING);
    StartCountingDraws(true);
    const double windowsPerFrame = countWindows(DRAW_VISIBLE);
    StartCountingDraws(false);
    glDeleteQueries(1, &query);
    const int bareQuads = std::max(1, static_cast<int>(std::lround(windowsPerFrame)));

    // Demo frames and bare frames take turns, so that a change in the
    // machine's load (it is shared) falls on both alike. glReadPixels waits
    // for the frame, so each wall-clock span holds the whole frame.
    const int texture = resources.images[IMAGE_OVERLAY_FIRST + 13];
    DrawBareFrame(width, height, texture, bareQuads);
    glFinish();
    double demoSec = 0.0;
    double everyLayerSec = 0.0;
    double bareSec = 0.0;
    for (double row : rows) {
        double start = WallSec();
        DrawFrame(resources, row, row / kRowsPerSecond);
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        demoSec += (WallSec() - start) / frames;
        start = WallSec();
        DrawFrame(resources, row, row / kRowsPerSecond, DRAW_EVERYTHING);
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        everyLayerSec += (WallSec() - start) / frames;
        start = WallSec();
        DrawBareFrame(width, height, texture, bareQuads);
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        bareSec += (WallSec() - start) / frames;
    }

    char head[200];
    std::snprintf(head, sizeof head,
                  "3. Offline rendering at %dx%d, %d rows across the demo, read back as RGB", width,
                  height, frames);
    PrintHead(head);
    char detail[120];
    std::snprintf(detail, sizeof detail, "%.1f glBegin quads, %.1f mesh draws",
                  static_cast<double>(gBeginCount) / frames,
                  static_cast<double>(gArrayDrawCount) / frames);
    PrintRow("pixels written per frame, in windows", Format("%.2f", windowsPerFrame), detail, "",
             "");
    PrintRow("  the same with every layer drawn", Format("%.2f", everyLayerWindows), "", "", "");
    PrintRow("demo frames", Format("%.1f fps", 1.0 / demoSec),
             Format("%.1f ms/frame", demoSec * 1e3), "", "");
    PrintRow("  the same with every layer drawn", Format("%.1f fps", 1.0 / everyLayerSec),
             Format("%.1f ms/frame", everyLayerSec * 1e3), "", "");
    PrintRow(Format("bare loop, %.0f full-window quads", bareQuads),
             Format("%.1f fps", 1.0 / bareSec), Format("%.1f ms/frame", bareSec * 1e3), "", "");
    const double ratio = demoSec / bareSec;
    PrintRow("demo time / bare time", Format("%.2fx", ratio), "", "<= 1.25x",
             Verdict(ratio <= 1.25));
    return 0;
}

// --- memory: a whole run ---

// Two whole runs: the first grows while the driver builds what each new
// combination of state needs; the second shows what is left, which is what a
// leak in our code (the wobble box's render objects, say) would show as.
int RunMemory(bool quick) {
    const int width = 320;
    const int height = 180;
    DemoSession session;
    long bareRss = 0;
    if (!OpenDemo(&session, width, height, &bareRss)) {
        return 1;
    }
    DemoResources& resources = session.Resources();
    long loadedRss = 0, loadedPeak = 0, earlyRss = 0, earlyPeak = 0, endRss = 0, endPeak = 0;
    long secondRss = 0, secondPeak = 0;
    if (!ReadMemory(&loadedRss, &loadedPeak)) {
        std::fprintf(stderr, "demo-bench: cannot read /proc/self/status\n");
        return 1;
    }
    const long frames = static_cast<long>(std::ceil(kEndRow / kRowsPerSecond * 60.0));
    const long stride = quick ? 4 : 1;
    long drawn = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (long i = 0; i <= frames; i += stride) {
            const double t = i / 60.0;
            DrawFrame(resources, t * kRowsPerSecond, t);
            // Keeps the driver's queue from holding frames that are not yet drawn.
            glFinish();
            if (++drawn == 100) {
                ReadMemory(&earlyRss, &earlyPeak);
            }
        }
        if (pass == 0) {
            ReadMemory(&endRss, &endPeak);
        }
    }
    ReadMemory(&secondRss, &secondPeak);

    char head[160];
    std::snprintf(
        head, sizeof head,
        "4. Memory over rows 0..3061 at %dx%d, %ld frames a run (every %ld of %ld), VmRSS/VmHWM",
        width, height, drawn / 2, stride, frames + 1);
    PrintHead(head);
    PrintRow("window, GL and post targets, before the resources",
             Format("%.1f MB", bareRss / 1024.0), "", "", "");
    PrintRow("after loading the resources", Format("%.1f MB", loadedRss / 1024.0), "", "", "");
    PrintRow("after 100 frames", Format("%.1f MB", earlyRss / 1024.0), "", "", "");
    PrintRow("at the end of the run", Format("%.1f MB", endRss / 1024.0), "", "", "");
    const double growthMb = (endRss - earlyRss) / 1024.0;
    PrintRow("growth from frame 100 to the end", Format("%.2f MB", growthMb), "", "<= 1 MB",
             Verdict(growthMb <= 1.0));
    PrintRow("peak (VmHWM) over the run", Format("%.1f MB", endPeak / 1024.0),
             Format("after 100 frames %.1f MB", earlyPeak / 1024.0), "<= 150 MB",
             Verdict(endPeak / 1024.0 <= 150.0));
    PrintRow("growth over a second whole run", Format("%.2f MB", (secondRss - endRss) / 1024.0),
             Format("peak then %.1f MB", secondPeak / 1024.0), "", "");
    return 0;
}

// --- deform: the wobble box alone, without GL ---

// DeformWobbleBox called calls times on the demo's box, with VmRSS before and
// after: a leak of ours shows here without the driver's memory around it.
// Cheap enough to run under callgrind for an instruction count per call.
int RunDeform(int calls) {
    DemoResources resources;
    // No GL here: the box's clip images are not loaded.
    resources.box =
        tzm::c3DObject::CreateFromLWO2("data/subdivbox.lwo", [](const std::string&) { return -1; });
    if (!resources.box) {
        std::fprintf(stderr, "demo-bench: cannot load mesh data/subdivbox.lwo\n");
        return 1;
    }
    resources.box->BackupVertices();
    resources.meshes[MESH_BOX] = resources.box->CreateRenderObject();
    long startRss = 0, endRss = 0, peakKb = 0;
    DeformWobbleBox(resources, 2.0f, 3.0f, 0.0f);
    ReadMemory(&startRss, &peakKb);
    const double start = ThreadCpuSec();
    for (int i = 0; i < calls; ++i) {
        const float w = 24.0f * i / calls;
        DeformWobbleBox(resources, 2.0f + w * 0.4f, 3.0f + w * 0.25f, w);
    }
    const double spent = ThreadCpuSec() - start;
    ReadMemory(&endRss, &peakKb);
    char head[160];
    std::snprintf(head, sizeof head, "DeformWobbleBox alone, %zu vertices, %d calls, no GL",
                  resources.box->mVertices.size(), calls);
    PrintHead(head);
    PrintRow("mean CPU time per call", Format("%.4f ms", spent / calls * 1e3), "", "", "");
    PrintRow("VmRSS growth over the calls", Format("%.2f MB", (endRss - startRss) / 1024.0), "", "",
             "");
    return 0;
}

// --- the parent ---

struct Child {
    std::string output;
    int status = -1;
};

// Runs this program again with args, collecting its stdout; stderr passes
// through. forkWallSec receives the monotonic clock just before the fork.
Child RunChild(const std::vector<std::string>& args, double* forkWallSec) {
    Child child;
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        return child;
    }
    *forkWallSec = WallSec();
    char since[32];
    std::snprintf(since, sizeof since, "%.9f", *forkWallSec);
    const pid_t pid = fork();
    if (pid < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return child;
    }
    if (pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        std::vector<std::string> all = {"demo-bench"};
        all.insert(all.end(), args.begin(), args.end());
        all.push_back("--since");
        all.push_back(since);
        std::vector<char*> argv;
        for (std::string& arg : all) {
            argv.push_back(&arg[0]);
        }
        argv.push_back(nullptr);
        execv("/proc/self/exe", argv.data());
        _exit(127);
    }
    close(pipeFds[1]);
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
        if (got > 0) {
            child.output.append(buffer, static_cast<size_t>(got));
        }
    }
    close(pipeFds[0]);
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        child.status = WEXITSTATUS(status);
    }
    return child;
}

std::vector<std::vector<std::string>> Records(const std::string& output) {
    std::vector<std::vector<std::string>> records;
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos) {
            end = output.size();
        }
        std::vector<std::string> fields;
        const std::string line = output.substr(start, end - start);
        size_t from = 0;
        while (true) {
            const size_t tab = line.find('\t', from);
            fields.push_back(
                line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
            if (tab == std::string::npos) {
                break;
            }
            from = tab + 1;
        }
        records.push_back(fields);
        start = end + 1;
    }
    return records;
}

void PrintTableLine(const std::vector<std::string>& record) {
    if (record.size() == 2 && record[0] == "head") {
        std::printf("\n%s\n", record[1].c_str());
    } else if (record.size() == 6 && record[0] == "row") {
        std::printf("  %-52s %14s  %-34s %-10s %s\n", record[1].c_str(), record[2].c_str(),
                    record[3].c_str(), record[4].c_str(), record[5].c_str());
    }
}

// Prints the child's table lines; false when it failed.
bool ReportChild(const char* what, const Child& child) {
    for (const std::vector<std::string>& record : Records(child.output)) {
        PrintTableLine(record);
    }
    if (child.status != 0) {
        std::printf("\n  (%s failed, status %d: see the lines above on stderr)\n", what,
                    child.status);
        return false;
    }
    std::fflush(stdout);
    return true;
}

bool BenchLaunch(bool quick) {
    const int launches = quick ? 3 : 5;
    std::vector<std::string> names;
    std::vector<std::vector<double>> ends;
    for (int run = 0; run < launches; ++run) {
        double forkWallSec = 0.0;
        const Child child = RunChild({"--child", "launch"}, &forkWallSec);
        if (child.status != 0) {
            return ReportChild("launch", child);
        }
        size_t stage = 0;
        for (const std::vector<std::string>& record : Records(child.output)) {
            if (record.size() != 3 || record[0] != "stage") {
                continue;
            }
            if (stage == names.size()) {
                names.push_back(record[1]);
                ends.emplace_back();
            }
            ends[stage++].push_back(std::atof(record[2].c_str()));
        }
    }
    char head[160];
    std::snprintf(head, sizeof head,
                  "2. Launch to music start, hidden 1920x1080 window, %d launches, wall clock from "
                  "the fork",
                  launches);
    PrintTableLine({"head", head});
    double previous = 0.0;
    for (size_t i = 0; i < names.size(); ++i) {
        const double median = Percentile(ends[i], 0.5);
        const double slowest = Percentile(ends[i], 1.0);
        const bool last = i + 1 == names.size();
        char detail[80];
        std::snprintf(detail, sizeof detail, "+%.3f s; slowest %.3f s", median - previous, slowest);
        PrintTableLine({"row", (last ? "" : "  ") + names[i], Format("%.3f s", median), detail,
                        last ? "<= 1 s" : "", last ? Verdict(median <= 1.0) : ""});
        previous = median;
    }
    std::fflush(stdout);
    return true;
}

// frames: 0 for the default count of the job.
int ChildMain(const std::string& job, double forkWallSec, double mainWallSec, bool quick,
              int frames) {
    if (job == "cpu") {
        return RunCpu(frames > 0 ? frames : quick ? 100 : 300);
    }
    if (job == "launch") {
        return RunLaunch(forkWallSec, mainWallSec);
    }
    if (job == "render720") {
        return RunRender(1280, 720, frames > 0 ? frames : quick ? 20 : 60);
    }
    if (job == "render1080") {
        return RunRender(1920, 1080, frames > 0 ? frames : quick ? 20 : 60);
    }
    if (job == "memory") {
        return RunMemory(quick);
    }
    if (job == "deform") {
        return RunDeform(frames > 0 ? frames : 10000);
    }
    std::fprintf(stderr, "demo-bench: unknown job %s\n", job.c_str());
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    // Before anything else: the launch figure's stages start here.
    const double mainWallSec = WallSec();

    std::string dir;
    std::string only = "cpu,launch,render,memory";
    std::string job;
    double sinceWallSec = 0.0;
    bool quick = false;
    int frames = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--quick") {
            quick = true;
            continue;
        }
        // Named as unknown before any value is asked of it.
        if (arg != "--dir" && arg != "--only" && arg != "--child" && arg != "--frames" &&
            arg != "--since") {
            std::fprintf(stderr, "demo-bench: unknown option %s (see --help)\n", arg.c_str());
            return 2;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "demo-bench: %s needs a value (see --help)\n", arg.c_str());
            return 2;
        }
        const std::string value = argv[++i];
        if (arg == "--dir") {
            dir = value;
        } else if (arg == "--only") {
            only = value;
        } else if (arg == "--child") {
            job = value;
        } else if (arg == "--frames") {
            frames = std::atoi(value.c_str());
            if (frames < 1 || frames > 100000) {
                std::fprintf(stderr, "demo-bench: bad value for --frames: %s\n", value.c_str());
                return 2;
            }
        } else if (arg == "--since") {
            sinceWallSec = std::atof(value.c_str());
        } else {
            std::fprintf(stderr, "demo-bench: unknown option %s (see --help)\n", arg.c_str());
            return 2;
        }
    }
    if (!job.empty()) {
        return ChildMain(job, sinceWallSec, mainWallSec, quick, frames);
    }
    if (dir.empty()) {
        std::fprintf(stderr, "demo-bench: --dir RUNDIR is required (see --help)\n");
        return 2;
    }
    std::vector<std::string> jobs;
    size_t from = 0;
    while (from <= only.size()) {
        const size_t comma = only.find(',', from);
        const std::string name =
            only.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        if (name != "cpu" && name != "launch" && name != "render" && name != "memory") {
            std::fprintf(stderr, "demo-bench: unknown measurement '%s' in --only (see --help)\n",
                         name.c_str());
            return 2;
        }
        jobs.push_back(name);
        if (comma == std::string::npos) {
            break;
        }
        from = comma + 1;
    }
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "demo-bench: no X display: run it under xvfb-run\n");
        return 1;
    }
    // The children find data/, the tracks and the music relative to the run folder.
    if (chdir(dir.c_str()) != 0) {
        std::fprintf(stderr, "demo-bench: cannot enter %s: %s\n", dir.c_str(),
                     std::strerror(errno));
        return 1;
    }

    std::printf("demo-bench: %s%s\n", dir.c_str(), quick ? " (quick)" : "");
    std::fflush(stdout);
    bool ok = true;
    for (const std::string& name : jobs) {
        std::vector<std::string> args = {"--child", name};
        if (quick) {
            args.push_back("--quick");
        }
        if (frames > 0) {
            args.push_back("--frames");
            args.push_back(std::to_string(frames));
        }
        double forkWallSec = 0.0;
        if (name == "launch") {
            ok &= BenchLaunch(quick);
        } else if (name == "render") {
            args[1] = "render720";
            ok &= ReportChild("render 1280x720", RunChild(args, &forkWallSec));
            args[1] = "render1080";
            ok &= ReportChild("render 1920x1080", RunChild(args, &forkWallSec));
        } else {
            ok &= ReportChild(name.c_str(), RunChild(args, &forkWallSec));
        }
    }
    std::printf("\n");
    return ok ? 0 : 1;
}
