// editbench: the edit mode's figures, measured through its own wiring
// (EditMode) in a hidden 1280x720 window, from a scratch copy of data/:
//   - a reload of the track source (read, compile, swap) on the main thread;
//   - a reload of one 1280x720 image (decode and upload into the same id);
//   - that a reloaded change is in the very next frame drawn, and how long a
//     save takes to reach the screen through the file watcher;
//   - after a seek: the row the first frame is drawn at, and how long the
//     output takes to report the new place heard;
//   - the timeline: when the first frame and the music's waveform (decoded,
//     with an empty cache) are ready after start-up, the waveform read from
//     its cache, the strip's drawing (main-thread CPU a frame), and that a
//     click on the strip is drawn at its row in the next frame.
// Run it under a display (xvfb-run) with ALSOFT_DRIVERS=null for the null
// output's figures. It prints one table on standard output.
#include "EditMode.h"
#include "HudText.h"
#include "MusicClock.h"
#include "SourceEdit.h"
#include "SourceFile.h"
#include "TimelineStrip.h"
#include "Waveform.h"

#include "AudioStream.h"
#include "GL.h"
#include "Renderer.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

double NowMs() {
    return glfwGetTime() * 1000.0;
}

double SteadyMs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

double ThreadCpuMs() {
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

// True when the pixel at (x, y) from the window's top-left is the playhead's red.
bool IsPlayheadRed(int x, int y, int height) {
    unsigned char pixel[3] = {0, 0, 0};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, height - 1 - y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, pixel);
    return pixel[0] > 200 && pixel[1] < 90 && pixel[2] < 90;
}

struct Figures {
    double medianMs = 0.0;
    double p90Ms = 0.0;
    double maxMs = 0.0;
};

Figures Summarise(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[ms.size() * 9 / 10], ms.back()};
}

bool WriteFile(const std::string& path, const std::string& text) {
    // Saved as editors do: a new file renamed over the old one.
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary);
        out << text;
        if (!out) {
            return false;
        }
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

std::string SmallSource(int fgBlack) {
    return "marker 0 intro\n[bgimage:type]\n0 1 step\n[fgimagetype]\n0 1 step\n"
           "[fade:fg_black]\n0 " +
           std::to_string(fgBlack) + " step\n";
}

// The mean brightness of a row (GL's, from the bottom) of the frame last
// drawn, 0 to 255.
double RowMean(int width, int row) {
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, row, width, 1, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    double sum = 0.0;
    for (unsigned char p : pixels) {
        sum += p;
    }
    return sum / static_cast<double>(pixels.size());
}

double MiddleRowMean(int width, int height) {
    return RowMean(width, height / 2);
}

} // namespace

int main(int argc, char** argv) {
    // Checked before the scratch copy and the window: --help does no work.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(
                "usage: editbench\n"
                "Measures the edit mode in a hidden 1280x720 window on a scratch copy of\n"
                "data/: a reload of the track source and of one image, that a saved change\n"
                "is in the very next frame and how long a save takes to reach the screen,\n"
                "the first frame and the heard position after a seek, and the timeline: the\n"
                "first frame and the waveform after start-up, the strip's drawing and a click\n"
                "on it drawn in the next frame. Prints one table.\n"
                "Run it under a display (xvfb-run) with ALSOFT_DRIVERS=null. No options.\n",
                stdout);
            return 0;
        }
    }
    if (argc > 1) {
        std::fprintf(stderr, "editbench: unknown %s %s (see --help)\n",
                     argv[1][0] == '-' ? "option" : "argument", argv[1]);
        return 2;
    }
    namespace fs = std::filesystem;
    char scratchName[] = "/tmp/editbench-XXXXXX";
    if (!mkdtemp(scratchName)) {
        std::perror("editbench: /tmp");
        return 1;
    }
    const std::string scratch = scratchName;
    std::error_code failed;
    fs::copy(fs::path(TZM_SOURCE_DIR) / "data", fs::path(scratch) / "data",
             fs::copy_options::recursive, failed);
    std::ifstream demoTracks(fs::path(TZM_SOURCE_DIR) / "tracks" / "demo.tracks");
    std::stringstream demoSource;
    demoSource << demoTracks.rdbuf();
    if (failed || !demoTracks || chdir(scratch.c_str()) != 0 ||
        !WriteFile("edit.tracks", demoSource.str())) {
        std::fprintf(stderr, "editbench: cannot set up %s\n", scratch.c_str());
        return 1;
    }

    // The mode's status lines would bury the table.
    std::fflush(stdout);
    const int savedStdout = dup(1);
    const int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, 1);
    // An empty cache: the waveform is decoded, as at a first start.
    setenv("XDG_CACHE_HOME", (scratch + "/cache").c_str(), 1);

    const double openStart = SteadyMs();
    EditModeOptions options;
    options.tracksPath = "edit.tracks";
    options.hidden = true;
    EditMode mode;
    if (mode.Open(options) != 0) {
        dup2(savedStdout, 1);
        return 1;
    }
    tzm::cRenderer* renderer = mode.Session().Renderer();
    const int width = renderer->GetWidth();
    const int height = renderer->GetHeight();

    // 0. The timeline: the first frame does not wait for the waveform, which
    // arrives from its worker while the mode turns.
    mode.Turn();
    const double firstFrameMs = SteadyMs() - openStart;
    const bool waveAtFirstFrame = mode.StripHasWaveform();
    double waveMs = -1.0;
    while (SteadyMs() - openStart < 10000.0) {
        mode.Turn();
        if (mode.StripHasWaveform()) {
            waveMs = SteadyMs() - openStart;
            break;
        }
    }
    const double waveWorkerMs = mode.Waveform().Seconds() * 1000.0;
    // From the cache the first run wrote.
    double cacheMs = -1.0;
    {
        WaveformLoader cached;
        const double start = SteadyMs();
        cached.Start(music_url, WaveformCachePath(music_url));
        while (!cached.Ready() && !cached.Failed() && SteadyMs() - start < 5000.0) {
            usleep(200);
        }
        cacheMs = cached.Ready() && cached.FromCache() ? SteadyMs() - start : -1.0;
    }
    // The strip alone, as each frame draws it: the main thread's CPU.
    std::vector<double> stripMs;
    for (int i = 0; i < 200; ++i) {
        const double start = ThreadCpuMs();
        mode.DrawStrip(800.0 + i);
        stripMs.push_back(ThreadCpuMs() - start);
    }
    glFinish();
    // A click at the strip's middle: drawn at its beat in the next frame.
    const EditLayout layout = mode.Layout();
    tzm::cRenderer::cMouseEvent click = {
        tzm::cRenderer::cMouseEvent::PRESS, GLFW_MOUSE_BUTTON_LEFT, 0,
        layout.strip.width / 2.0,           layout.strip.y + 10.0,  0.0};
    mode.HandleMouse(click);
    click.kind = tzm::cRenderer::cMouseEvent::RELEASE;
    mode.HandleMouse(click);
    mode.DrawNow();
    const int playheadX =
        static_cast<int>(std::floor(StripXAtRow(mode.DrawnRow(), layout.strip.width)));
    const bool clickDrawn = std::abs(mode.DrawnRow() - 1528.0) < 0.001 &&
                            IsPlayheadRed(playheadX, layout.strip.y + layout.strip.height / 2,
                                          renderer->GetFramebufferHeight());

    // 1. The whole demo's source, read, compiled and swapped in.
    std::vector<double> trackMs;
    for (int i = 0; i < 50; ++i) {
        const double start = NowMs();
        mode.ReloadTracks();
        trackMs.push_back(NowMs() - start);
    }
    // 2. One 1280x720 image, decoded and uploaded (glFinish: the upload done).
    std::vector<double> imageMs;
    for (int i = 0; i < 20; ++i) {
        const double start = NowMs();
        mode.ReloadAsset("data/PUB.png");
        glFinish();
        imageMs.push_back(NowMs() - start);
    }

    // The key editor: writing an edit back into the demo's source (edit,
    // atomic write, compile and swap), and the editor's own drawing.
    std::vector<double> editTextMs;
    std::vector<double> writeBackMs;
    {
        SourceFile file("edit.tracks");
        std::string error;
        file.Refresh(&error);
        for (int i = 0; i < 30; ++i) {
            const double start = NowMs();
            const sourceedit::Edit edit =
                sourceedit::SetKey(file.Text(), "overlay:alpha", 200, static_cast<float>(i % 2));
            const double edited = NowMs();
            file.Apply(edit.text, "bench", &error);
            editTextMs.push_back(edited - start);
            writeBackMs.push_back(NowMs() - start);
        }
        WriteFile("edit.tracks", demoSource.str());
        mode.ReloadTracks();
    }
    std::vector<double> editorCpuMs;
    {
        HudText hud;
        KeyEditor editor = mode.Editor();
        if (!editor.IsOpen()) {
            editor.Toggle(800.0);
        }
        const EditorLayout parts = ComputeEditorLayout({0, 0, width, height}, true);
        for (int i = 0; i < 50; ++i) {
            const std::clock_t start = std::clock();
            editor.Draw(hud, parts.editor, 800.0, width, height);
            editorCpuMs.push_back(1000.0 * static_cast<double>(std::clock() - start) /
                                  CLOCKS_PER_SEC);
        }
        glFinish();
    }

    // 3. A change in the next frame: black after fg_black 1, and back.
    WriteFile("edit.tracks", SmallSource(0));
    mode.ReloadTracks();
    mode.DrawNow();
    const double litMean = MiddleRowMean(width, height);
    WriteFile("edit.tracks", SmallSource(1));
    mode.ReloadTracks();
    mode.DrawNow();
    const double blackMean = MiddleRowMean(width, height);
    const bool nextFrame = litMean > 5.0 && blackMean < 0.5;
    // The same through the key editor: the cursor on fade:fg_black (the
    // source's third track), 0 typed then 1, each drawn in the next frame.
    mode.PressKey(GLFW_KEY_E, 0);
    mode.Editor().SetColumns({});
    mode.ReloadTracks();
    mode.PressKey(GLFW_KEY_RIGHT, 0);
    mode.PressKey(GLFW_KEY_RIGHT, 0);
    mode.PressKey(GLFW_KEY_0, 0);
    mode.PressKey(GLFW_KEY_ENTER, 0);
    mode.DrawNow();
    // A row across the picture, which the open editor moves to the top.
    const int pictureRow =
        height - ComputeEditorLayout({0, 0, width, height}, true).picture.height / 2;
    const double editLitMean = RowMean(width, pictureRow);
    mode.PressKey(GLFW_KEY_1, 0);
    mode.PressKey(GLFW_KEY_ENTER, 0);
    mode.DrawNow();
    const double editBlackMean = RowMean(width, pictureRow);
    const bool editNextFrame = editLitMean > 5.0 && editBlackMean < 0.5;
    if (!editNextFrame) {
        std::fprintf(stderr, "editbench: through the key editor the picture went %.2f then %.2f\n",
                     editLitMean, editBlackMean);
    }
    mode.PressKey(GLFW_KEY_E, 0);
    // Save to screen through the watcher (its 75 ms settle included).
    std::vector<double> saveMs;
    for (int i = 0; i < 6; ++i) {
        const int fgBlack = i % 2 == 0 ? 0 : 1;
        const double start = NowMs();
        WriteFile("edit.tracks", SmallSource(fgBlack));
        bool shown = false;
        while (!shown && NowMs() - start < 2000.0) {
            mode.Turn();
            const double mean = MiddleRowMean(width, height);
            shown = fgBlack == 1 ? mean < 0.5 : mean > 5.0;
        }
        saveMs.push_back(shown ? NowMs() - start : 2000.0);
    }

    // 4. Seeks while playing: the first frame's row, and how long until the
    // output reports the new place heard.
    audio::Channel* channel = mode.Session().MusicChannel();
    audio::System* system = mode.Session().AudioSystem();
    double worstRowError = 0.0;
    double worstPositionError = 0.0;
    std::vector<double> heardMs;
    for (double target : {1000.0, 200.0, 2400.0, 768.0, 1500.0}) {
        mode.Turn();
        const double start = NowMs();
        mode.Seek(target);
        const uint32_t targetFrame = PcmFrameFromRow(target);
        uint32_t position = 0;
        channel->getPosition(&position, audio::TIMEUNIT_PCM);
        worstPositionError =
            std::max(worstPositionError, std::abs(static_cast<double>(position) - targetFrame));
        // As clockbench does: until the output reports a frame past the
        // sought one heard (its latency included), updating as a turn does.
        double heard = 0.0;
        double heardAt = 2000.0;
        while (NowMs() - start < 2000.0) {
            system->update();
            channel->getDevicePosition(&heard);
            if (heard > position && heard < position + 44100.0) {
                heardAt = NowMs() - start;
                break;
            }
        }
        heardMs.push_back(heardAt);
        // The first frame drawn after the seek.
        mode.Seek(target);
        mode.DrawNow();
        worstRowError = std::max(worstRowError, std::abs(mode.DrawnRow() - target));
    }
    mode.Close();

    std::fflush(stdout);
    dup2(savedStdout, 1);
    fs::remove_all(scratch, failed);

    const Figures tracks = Summarise(trackMs);
    const Figures image = Summarise(imageMs);
    const Figures save = Summarise(saveMs);
    const Figures heardFigures = Summarise(heardMs);
    const Figures writeBack = Summarise(writeBackMs);
    const Figures editText = Summarise(editTextMs);
    const Figures editorCpu = Summarise(editorCpuMs);
    const Figures strip = Summarise(stripMs);
    std::printf("| what | median | worst | target |\n|---|---|---|---|\n");
    // A shared machine preempts now and then: the 90th percentile shows the
    // cost, the worst what a busy machine added.
    std::printf("| track source reload (%zu bytes), main thread | %.2f ms | %.2f ms (90th %.2f) "
                "| 5 ms |\n",
                demoSource.str().size(), tracks.medianMs, tracks.maxMs, tracks.p90Ms);
    std::printf("| 1280x720 image reload (decode + upload) | %.2f ms | %.2f ms (90th %.2f) | 30 ms "
                "|\n",
                image.medianMs, image.maxMs, image.p90Ms);
    std::printf("| change in the next frame drawn | %s | | yes |\n", nextFrame ? "yes" : "NO");
    std::printf("| key editor: an edit in the next frame drawn | %s | | yes |\n",
                editNextFrame ? "yes" : "NO");
    std::printf("| key editor: the edit applied to the demo's source text (%zu bytes) | %.2f ms | "
                "%.2f ms (90th %.2f) | |\n",
                demoSource.str().size(), editText.medianMs, editText.maxMs, editText.p90Ms);
    std::printf("| key editor: write-back of the demo's source (edit, atomic write + fsync) | "
                "%.2f ms | %.2f ms (90th %.2f) | 5 ms |\n",
                writeBack.medianMs, writeBack.maxMs, writeBack.p90Ms);
    std::printf("| key editor: its drawing at %dx%d, CPU | %.3f ms | %.3f ms (90th %.3f) | 1 ms "
                "|\n",
                width, height, editorCpu.medianMs, editorCpu.maxMs, editorCpu.p90Ms);
    std::printf("| save to screen through the watcher (75 ms settle) | %.1f ms | %.1f ms | |\n",
                save.medianMs, save.maxMs);
    std::printf("| first frame after a seek: row error | | %.6f rows | 0 |\n", worstRowError);
    std::printf("| audio position after a seek: error | | %.0f frames | < 1 mix |\n",
                worstPositionError);
    std::printf(
        "| seek to the new place reported heard (with the output's latency) | %.1f ms | %.1f ms "
        "| 1 mix + latency |\n",
        heardFigures.medianMs, heardFigures.maxMs);
    std::printf("| first frame after start-up (open + first turn); waveform then: %s | %.0f ms | | "
                "not delayed |\n",
                waveAtFirstFrame ? "ready" : "not yet", firstFrameMs);
    // The worker starts first thing in Open: its time is the time from start-up.
    std::printf("| waveform decoded and ready after start-up (its worker) | %.0f ms | | 1000 ms "
                "|\n",
                waveWorkerMs);
    std::printf("| waveform on the strip after start-up (the turn that takes it) | %.0f ms | | |\n",
                waveMs);
    std::printf("| waveform read from its cache (worker start to ready) | %.1f ms | | |\n",
                cacheMs);
    std::printf("| strip drawing, main-thread CPU a frame | %.3f ms | %.3f ms (90th %.3f) | 0.5 ms "
                "|\n",
                strip.medianMs, strip.maxMs, strip.p90Ms);
    std::printf("| click on the strip drawn at its row in the next frame | %s | | yes |\n",
                clickDrawn ? "yes" : "NO");
    return 0;
}
