// editbench: the edit mode's figures, measured through its own wiring
// (EditMode) in a hidden 1280x720 window, from a scratch copy of data/:
//   - a reload of the track source (read, compile, swap) on the main thread;
//   - a reload of one 1280x720 image (decode and upload into the same id);
//   - that a reloaded change is in the very next frame drawn, and how long a
//     save takes to reach the screen through the file watcher;
//   - after a seek: the row the first frame is drawn at, and how long the
//     output takes to report the new place heard.
// Run it under a display (xvfb-run) with ALSOFT_DRIVERS=null for the null
// output's figures. It prints one table on standard output.
#include "EditMode.h"
#include "HudText.h"
#include "MusicClock.h"
#include "SourceEdit.h"
#include "SourceFile.h"

#include "AudioStream.h"
#include "GL.h"
#include "Renderer.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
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
                "and the first frame and the heard position after a seek. Prints one table.\n"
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
        const EditLayout layout = ComputeEditLayout({0, 0, width, height}, true);
        for (int i = 0; i < 50; ++i) {
            const std::clock_t start = std::clock();
            editor.Draw(hud, layout.editor, 800.0, width, height);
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
        height - ComputeEditLayout({0, 0, width, height}, true).picture.height / 2;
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
    return 0;
}
