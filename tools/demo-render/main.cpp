// demo-render: the demo makers' capture tool. Renders chosen rows of the demo
// to PNG files, or the whole demo (or a span of it) to an mp4 with the music,
// through the same start-up stages and frame function as the demo itself.
// Frames are timed by the music (row / 23.2 s), never by the wall clock, so
// every run gives the same pictures.
#include "FrameLoop.h"
#include "MusicClock.h"
#include "Offscreen.h"
#include "Resources.h"
#include "Timeline.h"
#include "Tunnels.h"

#include "GL.h"
#include "Renderer.h"
#include "Singleton.h"
#include "TextureManager.h"
#include "track.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using tzm::cColor;
using tzm::cRenderer;
using tzm::cTextureManager;
using tzm::cVector2;
using tzm::tSingleton;

namespace {

const char* const kUsage =
    "usage: demo-render --dir RUNDIR --rows R1,R2,... --out DIR [--size WxH]\n"
    "       demo-render --dir RUNDIR --video OUT.mp4 [--fps 60] [--size 1920x1080]\n"
    "                   [--from ROW] [--to ROW] [--frames FIRST:END] [--no-audio]\n"
    "                   [--preset superfast] [--crf 18]\n"
    "\n"
    "Renders the demo found in RUNDIR (the folder holding data/ and the track\n"
    "files) without playing it.\n"
    "\n"
    "  --rows      writes the frame at each music row to DIR/row-<R>.png\n"
    "              (the whole window, letterbox bands included); default size\n"
    "              1280x720\n"
    "  --video     renders every frame at the fixed rate from --from (default 0)\n"
    "              to --to (default 3061) and encodes it with ffmpeg (H.264,\n"
    "              yuv420p) with the music muxed in sync; progress on stderr\n"
    "  --frames    only the frames FIRST (counted from 0) up to END, not included,\n"
    "              of the --from/--to video, each at the same row and with the\n"
    "              tunnels' ring phase where the whole video would have it: the\n"
    "              pieces of a capture split across processes\n"
    "  --no-audio  the video stream alone\n"
    "  --preset, --crf  x264's speed preset and constant rate factor (0 is\n"
    "              lossless); the defaults were chosen by measured speed and\n"
    "              quality (README.md)\n"
    "  --size WxH  plays the role of the display: the picture is scaled by\n"
    "              WxH / 1280x720 and letterboxed as in the demo\n"
    "\n"
    "The frame time for a row is its music time, row / 23.2 s. The tunnels keep\n"
    "a ring phase from one frame to the next; before the first frame of a video\n"
    "and before every --rows frame that phase is warmed up by drawing, off\n"
    "screen, the frame one 60 fps step earlier, so that a row gives the same\n"
    "picture whatever other rows are asked for and in whatever order.\n"
    "\n"
    "Needs an X display for its hidden window; without one it runs itself under\n"
    "xvfb-run.\n";

struct Options {
    std::string dir;
    std::vector<double> rows;
    std::string out;
    std::string video;
    int width = 0;
    int height = 0;
    double fps = 60.0;
    double fromRow = 0.0;
    double toRow = kEndRow;
    long firstFrame = 0;
    long endFrame = -1; // -1: to the end of the range
    bool audio = true;
    std::string preset = "superfast";
    int crf = 18;
};

bool ParseSize(const char* text, int* width, int* height) {
    char tail = 0;
    return std::sscanf(text, "%dx%d%c", width, height, &tail) == 2 && *width > 0 && *height > 0 &&
           *width <= 16384 && *height <= 16384;
}

bool ParseNumber(const char* text, double* value) {
    char* end = nullptr;
    errno = 0;
    *value = std::strtod(text, &end);
    return end != text && *end == '\0' && errno == 0 && std::isfinite(*value);
}

bool ParseFrames(const char* text, long* first, long* end) {
    char tail = 0;
    return std::sscanf(text, "%ld:%ld%c", first, end, &tail) == 2 && *first >= 0 && *end > *first;
}

bool ParsePreset(const char* text) {
    static const char* const kPresets[] = {"ultrafast", "superfast", "veryfast", "faster",  "fast",
                                           "medium",    "slow",      "slower",   "veryslow"};
    for (const char* preset : kPresets) {
        if (std::strcmp(text, preset) == 0) {
            return true;
        }
    }
    return false;
}

bool ParseRows(const char* text, std::vector<double>* rows) {
    std::string list(text);
    size_t start = 0;
    while (start <= list.size()) {
        const size_t comma = list.find(',', start);
        const std::string item =
            list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        double row = 0.0;
        if (!ParseNumber(item.c_str(), &row) || row < 0.0) {
            return false;
        }
        rows->push_back(row);
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    return !rows->empty();
}

// The number of frames of the --from/--to video: every frame that starts
// before --to.
long VideoFrames(const Options& options) {
    const double fromSec = options.fromRow / kRowsPerSecond;
    const double toSec = options.toRow / kRowsPerSecond;
    return static_cast<long>(std::ceil((toSec - fromSec) * options.fps - 1e-9));
}

// Returns false after printing what is wrong.
bool ParseOptions(int argc, char** argv, Options* options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        }
        if (arg == "--no-audio") {
            options->audio = false;
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "demo-render: %s needs a value\n", arg.c_str());
            return false;
        }
        const char* value = argv[++i];
        bool ok = true;
        if (arg == "--dir") {
            options->dir = value;
        } else if (arg == "--rows") {
            ok = ParseRows(value, &options->rows);
        } else if (arg == "--out") {
            options->out = value;
        } else if (arg == "--video") {
            options->video = value;
        } else if (arg == "--size") {
            ok = ParseSize(value, &options->width, &options->height);
        } else if (arg == "--fps") {
            ok = ParseNumber(value, &options->fps) && options->fps > 0.0 && options->fps <= 1000.0;
        } else if (arg == "--from") {
            ok = ParseNumber(value, &options->fromRow) && options->fromRow >= 0.0;
        } else if (arg == "--to") {
            ok = ParseNumber(value, &options->toRow) && options->toRow >= 0.0;
        } else if (arg == "--frames") {
            ok = ParseFrames(value, &options->firstFrame, &options->endFrame);
        } else if (arg == "--preset") {
            options->preset = value;
            ok = ParsePreset(value);
        } else if (arg == "--crf") {
            double crf = 0.0;
            ok = ParseNumber(value, &crf) && crf >= 0.0 && crf <= 51.0 && crf == std::floor(crf);
            options->crf = static_cast<int>(crf);
        } else {
            std::fprintf(stderr, "demo-render: unknown option %s (see --help)\n", arg.c_str());
            return false;
        }
        if (!ok) {
            std::fprintf(stderr, "demo-render: bad value for %s: %s\n", arg.c_str(), value);
            return false;
        }
    }
    if (options->dir.empty()) {
        std::fprintf(stderr, "demo-render: --dir RUNDIR is required (see --help)\n");
        return false;
    }
    const bool stills = !options->rows.empty() || !options->out.empty();
    const bool video = !options->video.empty();
    if (stills == video) {
        std::fprintf(stderr,
                     "demo-render: give either --rows and --out, or --video (see --help)\n");
        return false;
    }
    if (stills && (options->rows.empty() || options->out.empty())) {
        std::fprintf(stderr, "demo-render: --rows and --out go together (see --help)\n");
        return false;
    }
    if (video && !(options->toRow > options->fromRow)) {
        std::fprintf(stderr, "demo-render: --to must be after --from\n");
        return false;
    }
    if (video && options->endFrame > VideoFrames(*options)) {
        std::fprintf(stderr, "demo-render: --frames ends after the last frame, %ld\n",
                     VideoFrames(*options));
        return false;
    }
    if (options->width == 0) {
        options->width = video ? 1920 : 1280;
        options->height = video ? 1080 : 720;
    }
    return true;
}

class Capture {
  public:
    Capture(DemoResources& resources, int width, int height)
        : mResources(resources), mWidth(width), mHeight(height),
          mPixels(static_cast<size_t>(width) * height * 3) {}

    // Draws the frame at row with the music time as frame time, into the
    // bound target, and reads it back (bottom row first).
    const std::vector<uint8_t>& Frame(double row) {
        cRenderer* renderer = tSingleton<cRenderer>::GetSingleton();
        cColor black(0.0f, 0.0f, 0.0f, 1.0f);
        renderer->BeginScene();
        renderer->Clear(black);
        DrawDemoFrame(mResources, row, row / kRowsPerSecond);
        renderer->EndScene();
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, mWidth, mHeight, GL_RGB, GL_UNSIGNED_BYTE, mPixels.data());
        return mPixels;
    }

    // Sets the tunnels' ring phase as if the frame one step before row had
    // been drawn: every variant as if it had been called there.
    void WarmUp(double row, double stepRows) {
        const double previous = std::max(0.0, row - stepRows);
        const float move = sync_get_val(mResources.tracks[TRACK_TUNNEL_MOVE], previous);
        for (int variant = 0; variant < 3; ++variant) {
            SetTunnelPhase(variant, NextTunnelMin(move));
        }
    }

    // Moves the ring phase on as drawing the frame at row would, without
    // drawing: the one tunnel the frame shows, if any, takes the phase that
    // follows its move (the same choice as the frame's tunnel layer makes).
    void Skip(double row) {
        const int texture = WholeNumber(sync_get_val(mResources.tracks[TRACK_TUNNEL_TEXTURE], row));
        const int variant =
            WholeNumber(sync_get_val(mResources.tracks[TRACK_TUNNEL_VARIATION], row));
        if (texture < 0 || texture >= kTunnelTextureCount || variant < 0 || variant > 2) {
            return;
        }
        SetTunnelPhase(variant,
                       NextTunnelMin(sync_get_val(mResources.tracks[TRACK_TUNNEL_MOVE], row)));
    }

  private:
    DemoResources& mResources;
    int mWidth;
    int mHeight;
    std::vector<uint8_t> mPixels;
};

std::string RowName(double row) {
    char name[64];
    if (row == std::floor(row) && row < 1e9) {
        std::snprintf(name, sizeof name, "row-%.0f.png", row);
    } else {
        std::snprintf(name, sizeof name, "row-%g.png", row);
    }
    return name;
}

int RenderStills(const Options& options, Capture& capture, const std::string& outDir) {
    const double step = kRowsPerSecond / 60.0;
    stbi_flip_vertically_on_write(1);
    for (double row : options.rows) {
        capture.WarmUp(row, step);
        const std::vector<uint8_t>& pixels = capture.Frame(row);
        const std::string path = outDir + "/" + RowName(row);
        if (!stbi_write_png(path.c_str(), options.width, options.height, 3, pixels.data(),
                            options.width * 3)) {
            std::fprintf(stderr, "demo-render: cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s\n", path.c_str());
    }
    return 0;
}

std::string ShellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

int RenderVideo(const Options& options, Capture& capture, const std::string& outPath) {
    const double fromSec = options.fromRow / kRowsPerSecond;
    const long first = options.firstFrame;
    const long end = options.endFrame < 0 ? VideoFrames(options) : options.endFrame;
    const long frames = end - first;
    const double firstSec = fromSec + static_cast<double>(first) / options.fps;
    std::string audioInput;
    std::string audioOutput = "-an";
    if (options.audio) {
        char input[4096];
        std::snprintf(input, sizeof input, "-ss %.6f -i %s", firstSec,
                      ShellQuote(music_url).c_str());
        audioInput = input;
        audioOutput = "-map 1:a -c:a aac -b:a 192k -shortest";
    }
    char command[8192];
    std::snprintf(command, sizeof command,
                  "ffmpeg -hide_banner -loglevel error -y -f rawvideo -pix_fmt rgb24 -s %dx%d "
                  "-framerate %.6f -i - %s -map 0:v -vf vflip "
                  "-c:v libx264 -preset %s -crf %d -pix_fmt yuv420p %s "
                  "-movflags +faststart %s",
                  options.width, options.height, options.fps, audioInput.c_str(),
                  options.preset.c_str(), options.crf, audioOutput.c_str(),
                  ShellQuote(outPath).c_str());
    FILE* pipe = popen(command, "w");
    if (!pipe) {
        std::fprintf(stderr, "demo-render: cannot start ffmpeg\n");
        return 1;
    }
    // Whole frames at a time into the pipe: the stdio buffer would only add a
    // copy of every frame.
    std::setvbuf(pipe, nullptr, _IONBF, 0);
    const auto start = std::chrono::steady_clock::now();
    // The phase where one process rendering the whole range would have it at
    // the first frame asked for, so that pieces join without a seam.
    capture.WarmUp(options.fromRow, kRowsPerSecond / options.fps);
    for (long i = 0; i < first; ++i) {
        capture.Skip((fromSec + static_cast<double>(i) / options.fps) * kRowsPerSecond);
    }
    // On a terminal the progress line rewrites itself; in a log or a pipe
    // each report is a line of its own.
    const bool terminal = isatty(STDERR_FILENO) != 0;
    bool written = true;
    for (long i = first; i < end && written; ++i) {
        const double row = (fromSec + static_cast<double>(i) / options.fps) * kRowsPerSecond;
        const std::vector<uint8_t>& pixels = capture.Frame(row);
        written = std::fwrite(pixels.data(), 1, pixels.size(), pipe) == pixels.size();
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const long done = i + 1 - first;
        if (done % 30 == 0 || done == frames) {
            const double rate = done / std::max(elapsed, 1e-6);
            std::fprintf(stderr, "%sdemo-render: frame %ld/%ld, %.1f frames/s, %.0f s left%s",
                         terminal ? "\r" : "", done, frames, rate, (frames - done) / rate,
                         terminal ? "   " : "\n");
        }
    }
    if (terminal) {
        std::fprintf(stderr, "\n");
    }
    const int status = pclose(pipe);
    if (!written || status != 0) {
        std::fprintf(stderr, "demo-render: ffmpeg failed writing %s\n", outPath.c_str());
        return 1;
    }
    std::printf("%s\n", outPath.c_str());
    return 0;
}

std::string Absolute(const std::string& path) {
    if (path.empty() || path[0] == '/') {
        return path;
    }
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) {
        return path;
    }
    return std::string(cwd) + "/" + path;
}

// Without a display, run again under a virtual X server.
void ReexecUnderXvfbIfNeeded(int argc, char** argv) {
    if (std::getenv("DISPLAY") || std::getenv("DEMO_RENDER_REEXEC")) {
        return;
    }
    setenv("DEMO_RENDER_REEXEC", "1", 1);
    std::vector<char*> args;
    std::string xvfb = "xvfb-run";
    std::string autoServer = "-a";
    std::string screen = "-s";
    std::string screenSpec = "-screen 0 1920x1080x24 -nolisten tcp -noreset";
    args.push_back(&xvfb[0]);
    args.push_back(&autoServer[0]);
    args.push_back(&screen[0]);
    args.push_back(&screenSpec[0]);
    std::string self = "/proc/self/exe";
    char resolved[4096];
    const ssize_t length = readlink(self.c_str(), resolved, sizeof resolved - 1);
    if (length > 0) {
        resolved[length] = '\0';
        self = resolved;
    }
    args.push_back(&self[0]);
    for (int i = 1; i < argc; ++i) {
        args.push_back(argv[i]);
    }
    args.push_back(nullptr);
    execvp("xvfb-run", args.data());
    // No xvfb-run: go on and let the window fail with its own message.
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, &options)) {
        return 2;
    }
    ReexecUnderXvfbIfNeeded(argc, argv);

    const std::string outDir = Absolute(options.out);
    const std::string videoPath = Absolute(options.video);
    if (!outDir.empty() && mkdir(outDir.c_str(), 0777) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "demo-render: cannot create %s: %s\n", outDir.c_str(),
                     std::strerror(errno));
        return 1;
    }
    if (chdir(options.dir.c_str()) != 0) {
        std::fprintf(stderr, "demo-render: cannot enter %s: %s\n", options.dir.c_str(),
                     std::strerror(errno));
        return 1;
    }

    if (!OpenOffscreen("demo-render", options.width, options.height)) {
        return 1;
    }

    DemoResources resources;
    const int loaded = LoadDemoResources(resources);
    if (loaded != 0) {
        if (loaded < 0) {
            std::fprintf(stderr, "demo-render: cannot create the sync device\n");
        }
        return 1;
    }
    glEnable(GL_BLEND);

    Capture capture(resources, options.width, options.height);
    const int status = options.video.empty() ? RenderStills(options, capture, outDir)
                                             : RenderVideo(options, capture, videoPath);

    DestroySyncStage(resources);
    ReleaseMeshStage(resources);
    CloseOffscreen();
    return status;
}
