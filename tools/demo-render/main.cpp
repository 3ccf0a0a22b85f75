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
    "                   [--from ROW] [--to ROW]\n"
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

// Returns false after printing what is wrong.
bool ParseOptions(int argc, char** argv, Options* options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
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
            mResources.tunnelPhases.tunnelMin[variant] = NextTunnelMin(move);
        }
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
    const double toSec = options.toRow / kRowsPerSecond;
    const long frames = static_cast<long>(std::ceil((toSec - fromSec) * options.fps - 1e-9));
    char command[4096];
    std::snprintf(command, sizeof command,
                  "ffmpeg -hide_banner -loglevel error -y -f rawvideo -pix_fmt rgb24 -s %dx%d "
                  "-framerate %.6f -i - -ss %.6f -i %s -map 0:v -map 1:a -vf vflip "
                  "-c:v libx264 -preset medium -crf 18 -pix_fmt yuv420p -c:a aac -b:a 192k "
                  "-shortest -movflags +faststart %s",
                  options.width, options.height, options.fps, fromSec,
                  ShellQuote(music_url).c_str(), ShellQuote(outPath).c_str());
    FILE* pipe = popen(command, "w");
    if (!pipe) {
        std::fprintf(stderr, "demo-render: cannot start ffmpeg\n");
        return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    capture.WarmUp(options.fromRow, kRowsPerSecond / options.fps);
    bool written = true;
    for (long i = 0; i < frames && written; ++i) {
        const double row = (fromSec + static_cast<double>(i) / options.fps) * kRowsPerSecond;
        const std::vector<uint8_t>& pixels = capture.Frame(row);
        written = std::fwrite(pixels.data(), 1, pixels.size(), pipe) == pixels.size();
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if ((i + 1) % 30 == 0 || i + 1 == frames) {
            const double rate = (i + 1) / std::max(elapsed, 1e-6);
            std::fprintf(stderr, "\rdemo-render: frame %ld/%ld, %.1f frames/s, %.0f s left   ",
                         i + 1, frames, rate, (frames - i - 1) / rate);
        }
    }
    std::fprintf(stderr, "\n");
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
