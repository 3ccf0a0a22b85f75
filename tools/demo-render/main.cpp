// demo-render: the demo makers' capture tool. Renders chosen rows of the demo
// to PNG files, or the whole demo (or a span of it) to an mp4 with the music,
// through the same start-up stages and frame function as the demo itself.
// Frames are timed by the music (row / 23.2 s), never by the wall clock, so
// every run gives the same pictures.
#include "FrameWriter.h"

#include "FrameLoop.h"
#include "MusicClock.h"
#include "Player.h"
#include "Resources.h"
#include "Session.h"

#include "AudioStream.h"
#include "GL.h"
#include "Renderer.h"
#include "Singleton.h"
#include "TextureManager.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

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
    "                   [--preset ultrafast] [--crf 17]\n"
    "       either form: [--samples 4] [--supersample 1]\n"
    "\n"
    "Renders the demo found in RUNDIR (the folder holding data/ and the track\n"
    "files) without playing it.\n"
    "\n"
    "  --rows      writes the frame at each music row to DIR/row-<R>.png\n"
    "              (the whole window, letterbox bands included); default size\n"
    "              1280x720\n"
    "  --video     renders every frame at the fixed rate from --from (default 0)\n"
    "              to --to (default 3061) and encodes it with ffmpeg (H.264,\n"
    "              yuv420p) with the music muxed in sync, silence after its\n"
    "              end; progress on stderr\n"
    "  --frames    only the frames FIRST (counted from 0) up to END, not included,\n"
    "              of the --from/--to video, each at the same row and with the\n"
    "              tunnels' ring phase where the whole video would have it: the\n"
    "              pieces of a capture split across processes\n"
    "  --no-audio  the video stream alone\n"
    "  --preset, --crf  x264's speed preset and constant rate factor (0 is\n"
    "              lossless); the deblocking filter and CABAC stay on with\n"
    "              any preset; the defaults were chosen by measured speed and\n"
    "              quality (README.md)\n"
    "  --samples N draws the meshes multisampled, N samples a pixel (0, 2, 4\n"
    "              or 8; default 4, at most what the GL offers): anti-aliased\n"
    "              edges; 0 draws as the demo plays\n"
    "  --supersample N  also draws every frame at N times the size and\n"
    "              averages each N x N block (1 to 4, default 1): smoother\n"
    "              textures too, for N x N the drawing time\n"
    "  --size WxH  plays the role of the display: the picture is scaled by\n"
    "              WxH / 1280x720 and letterboxed as in the demo\n"
    "\n"
    "Rows run from 0 to the demo's end, 3061; later rows are refused.\n"
    "Files appear under their names only once complete: each is written to a\n"
    "hidden temporary file beside it and renamed, and an interrupted or failed\n"
    "run removes it.\n"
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
    std::string preset = "ultrafast";
    int crf = 17;
    int supersample = 1;
    // Only the meshes are multisampled: their edges are what aliases, and
    // multisampling every full-screen layer cost 60 % more CPU a frame on a
    // software rasteriser (supersampling twice each way, 110 %).
    int samples = 4;
};

const int kMaxSide = 16384;

// Digits only, 1 to kMaxSide; advances text past them. Read by hand because
// sscanf's %d wraps 4294967297 round to 1.
bool ParseSide(const char** text, int* side) {
    const char* p = *text;
    long value = 0;
    while (*p >= '0' && *p <= '9' && value <= kMaxSide) {
        value = value * 10 + (*p - '0');
        ++p;
    }
    if (p == *text || value < 1 || value > kMaxSide) {
        return false;
    }
    *side = static_cast<int>(value);
    *text = p;
    return true;
}

bool ParseSize(const char* text, int* width, int* height) {
    return ParseSide(&text, width) && *text == 'x' && (++text, ParseSide(&text, height)) &&
           *text == '\0';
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
        // Named as unknown before any value is asked of it.
        static const char* const kValueOptions[] = {
            "--dir", "--rows",   "--out",    "--video",   "--size", "--fps",        "--from",
            "--to",  "--frames", "--preset", "--samples", "--crf",  "--supersample"};
        if (std::find(std::begin(kValueOptions), std::end(kValueOptions), arg) ==
            std::end(kValueOptions)) {
            std::fprintf(stderr, "demo-render: unknown option %s (see --help)\n", arg.c_str());
            return false;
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
        } else if (arg == "--supersample") {
            double factor = 0.0;
            ok = ParseNumber(value, &factor) && factor >= 1.0 && factor <= 4.0 &&
                 factor == std::floor(factor);
            options->supersample = static_cast<int>(factor);
        } else if (arg == "--samples") {
            double samples = 0.0;
            ok = ParseNumber(value, &samples) &&
                 (samples == 0.0 || samples == 2.0 || samples == 4.0 || samples == 8.0);
            options->samples = static_cast<int>(samples);
        } else if (arg == "--crf") {
            double crf = 0.0;
            ok = ParseNumber(value, &crf) && crf >= 0.0 && crf <= 51.0 && crf == std::floor(crf);
            options->crf = static_cast<int>(crf);
        } else {
            std::fprintf(stderr, "demo-render: unknown option %s (see --help)\n", arg.c_str());
            return false;
        }
        if (!ok && arg == "--size") {
            std::fprintf(stderr, "demo-render: bad value for --size: %s (WxH, each 1 to %d)\n",
                         value, kMaxSide);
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
    // Nothing is drawn past the demo's end; refused rather than clamped, so
    // that a file is never named after a row it does not show.
    for (double row : options->rows) {
        if (row > kEndRow) {
            std::fprintf(stderr, "demo-render: row %g is past the demo's end, row %.0f\n", row,
                         kEndRow);
            return false;
        }
    }
    if (options->toRow > kEndRow) {
        std::fprintf(stderr, "demo-render: --to %g is past the demo's end, row %.0f\n",
                     options->toRow, kEndRow);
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
    if (std::max(options->width, options->height) * options->supersample > kMaxSide) {
        std::fprintf(stderr, "demo-render: --size times --supersample is over %d pixels a side\n",
                     kMaxSide);
        return false;
    }
    return true;
}

class Capture {
  public:
    // The window is factor times the size of the frames (supersampling).
    Capture(DemoSession& session, int width, int height, int factor)
        : mPlayer(session), mWidth(width), mHeight(height), mFactor(factor),
          mPixels(static_cast<size_t>(width) * height * 3),
          mDrawn(factor > 1 ? mPixels.size() * factor * factor : 0) {}

    // Draws the frame at row with the music time as frame time, into the
    // bound target, and reads it back (bottom row first).
    const std::vector<uint8_t>& Frame(double row) {
        mPlayer.Draw(row, row / kRowsPerSecond);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        if (mFactor == 1) {
            glReadPixels(0, 0, mWidth, mHeight, GL_RGB, GL_UNSIGNED_BYTE, mPixels.data());
        } else {
            glReadPixels(0, 0, mWidth * mFactor, mHeight * mFactor, GL_RGB, GL_UNSIGNED_BYTE,
                         mDrawn.data());
            Downscale();
        }
        return mPixels;
    }

    // The next frame drawn at row is the one a run drawing every stepRows
    // draws there.
    void WarmUp(double row, double stepRows) { mPlayer.Jump(row, stepRows); }

    // Moves the frame-to-frame state on as drawing the frame at row would.
    void Skip(double row) { mPlayer.Skip(row); }

  private:
    // Each output pixel is the rounded mean of its factor x factor block.
    void Downscale() {
        const size_t drawnRow = static_cast<size_t>(mWidth) * mFactor * 3;
        const unsigned count = static_cast<unsigned>(mFactor * mFactor);
        for (int y = 0; y < mHeight; ++y) {
            for (int x = 0; x < mWidth; ++x) {
                for (int c = 0; c < 3; ++c) {
                    unsigned sum = 0;
                    for (int dy = 0; dy < mFactor; ++dy) {
                        const uint8_t* line =
                            mDrawn.data() + (static_cast<size_t>(y) * mFactor + dy) * drawnRow;
                        for (int dx = 0; dx < mFactor; ++dx) {
                            sum += line[(static_cast<size_t>(x) * mFactor + dx) * 3 + c];
                        }
                    }
                    mPixels[(static_cast<size_t>(y) * mWidth + x) * 3 + c] =
                        static_cast<uint8_t>((sum + count / 2) / count);
                }
            }
        }
    }

    DemoPlayer mPlayer;
    int mWidth;
    int mHeight;
    int mFactor;
    std::vector<uint8_t> mPixels;
    std::vector<uint8_t> mDrawn; // the supersampled frame, when mFactor > 1
};

// --- files under temporary names ---
// Every output is written to a hidden temporary file beside its final name
// and renamed into place only once complete, so that a full disk, a failing
// encoder or an interruption never leaves a cut file under that name. One
// temporary file at a time. The SIGINT/SIGTERM handler stops the encoder,
// waits for it (so that it cannot create the file again after we remove it)
// and removes the temporary file before the signal ends the process.

char gTempPath[4096];
char gFinalPath[4096]; // the name the temporary file would have taken
volatile sig_atomic_t gTempActive = 0;
volatile sig_atomic_t gEncoderPid = 0;
mode_t gUmask = 022;

// Appends text to line, within its size; only what a signal handler may call.
void Append(char* line, size_t size, const char* text) {
    size_t used = strlen(line);
    while (*text != '\0' && used + 1 < size) {
        line[used++] = *text++;
    }
    line[used] = '\0';
}

void OnInterrupt(int signalNumber) {
    const pid_t encoder = gEncoderPid;
    if (encoder > 0) {
        kill(encoder, SIGKILL);
        waitpid(encoder, nullptr, 0);
    }
    // A new line first: the progress line ends in a carriage return.
    char line[4200] = "\ndemo-render: interrupted";
    if (gTempActive) {
        unlink(gTempPath);
        Append(line, sizeof line, "; nothing written to ");
        Append(line, sizeof line, gFinalPath);
    }
    Append(line, sizeof line, "\n");
    const ssize_t written = write(STDERR_FILENO, line, strlen(line));
    (void)written;
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

// Holds SIGINT and SIGTERM while the handler's globals change.
class SignalsHeld {
  public:
    SignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        sigaddset(&held, SIGINT);
        sigaddset(&held, SIGTERM);
        sigprocmask(SIG_BLOCK, &held, &mSaved);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &mSaved, nullptr); }

  private:
    sigset_t mSaved;
};

void InstallInterruptHandlers() {
    // Failed writes to ffmpeg come back as EPIPE and are reported; the
    // default would end the process silently with the cut file in place.
    signal(SIGPIPE, SIG_IGN);
    struct sigaction action = {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    gUmask = umask(0);
    umask(gUmask);
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Creates the empty temporary file for finalPath: ".NAME.XXXXXX.EXT" in the
// same folder (so that the rename cannot cross file systems), keeping the
// extension, from which ffmpeg picks the container. Returns its descriptor,
// or -1 after one line naming the folder.
int CreateTemp(const std::string& finalPath) {
    assert(!gTempActive && "CreateTemp(): the previous temporary file is still open.");
    const size_t slash = finalPath.rfind('/');
    const std::string folder = finalPath.substr(0, slash + 1);
    const std::string name = finalPath.substr(slash + 1);
    const size_t dot = name.rfind('.');
    const std::string extension = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
    const std::string stem = name.substr(0, name.size() - extension.size());
    const std::string pattern = folder + "." + stem + ".XXXXXX" + extension;
    if (pattern.size() >= sizeof gTempPath) {
        std::fprintf(stderr, "demo-render: the path %s is too long\n", finalPath.c_str());
        return -1;
    }
    SignalsHeld held;
    std::memcpy(gTempPath, pattern.c_str(), pattern.size() + 1);
    // Shorter than the pattern, so it fits.
    std::memcpy(gFinalPath, finalPath.c_str(), finalPath.size() + 1);
    const int fd = mkostemps(gTempPath, static_cast<int>(extension.size()), O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "demo-render: cannot create a file in %s: %s\n",
                     FolderOf(finalPath).c_str(), std::strerror(errno));
        return -1;
    }
    // mkstemp makes it private; give it the mode any new file gets.
    fchmod(fd, 0666 & ~gUmask);
    gTempActive = 1;
    return fd;
}

void DiscardTemp() {
    SignalsHeld held;
    if (gTempActive) {
        unlink(gTempPath);
        gTempActive = 0;
    }
}

// Flushes the temporary file to disk, where a late failure (a full disk on a
// file system that allocates at write-back) still shows, and renames it to
// finalPath. False after one line; the temporary file is then gone.
bool CommitTemp(int fd, const std::string& finalPath) {
    const bool synced = fsync(fd) == 0;
    const int syncError = errno;
    const bool closed = close(fd) == 0;
    const int closeError = errno;
    SignalsHeld held;
    if (!synced || !closed || rename(gTempPath, finalPath.c_str()) != 0) {
        const int error = !synced ? syncError : !closed ? closeError : errno;
        std::fprintf(stderr, "demo-render: cannot write %s: %s\n", finalPath.c_str(),
                     std::strerror(error));
        unlink(gTempPath);
        gTempActive = 0;
        return false;
    }
    gTempActive = 0;
    return true;
}

// --- stills ---

std::string RowName(double row) {
    char name[64];
    if (row == std::floor(row) && row < 1e9) {
        std::snprintf(name, sizeof name, "row-%.0f.png", row);
    } else {
        std::snprintf(name, sizeof name, "row-%g.png", row);
    }
    return name;
}

void AppendBytes(void* context, void* data, int size) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    static_cast<std::vector<uint8_t>*>(context)->insert(
        static_cast<std::vector<uint8_t>*>(context)->end(), bytes, bytes + size);
}

// Encodes in memory and writes the file whole: stb's own file writer does not
// check its writes, and left cut PNGs on a full disk.
bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& pixels) {
    std::vector<uint8_t> png;
    if (!stbi_write_png_to_func(AppendBytes, &png, width, height, 3, pixels.data(), width * 3)) {
        std::fprintf(stderr, "demo-render: cannot encode %s\n", path.c_str());
        return false;
    }
    const int fd = CreateTemp(path);
    if (fd < 0) {
        return false;
    }
    if (!WriteAll(fd, png.data(), png.size())) {
        std::fprintf(stderr, "demo-render: cannot write %s: %s\n", path.c_str(),
                     std::strerror(errno));
        close(fd);
        DiscardTemp();
        return false;
    }
    return CommitTemp(fd, path);
}

int RenderStills(const Options& options, Capture& capture, const std::string& outDir) {
    const double step = kRowsPerSecond / 60.0;
    stbi_flip_vertically_on_write(1);
    for (double row : options.rows) {
        capture.WarmUp(row, step);
        const std::vector<uint8_t>& pixels = capture.Frame(row);
        const std::string path = outDir + "/" + RowName(row);
        if (!WritePng(path, options.width, options.height, pixels)) {
            return 1;
        }
        std::printf("%s\n", path.c_str());
    }
    return 0;
}

// --- video ---

// The full path of an executable program on PATH, or "".
std::string FindOnPath(const char* program) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size()) {
        size_t colon = folders.find(':', start);
        if (colon == std::string::npos) {
            colon = folders.size();
        }
        const std::string folder = folders.substr(start, colon - start);
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + program;
        struct stat info;
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = colon + 1;
    }
    return "";
}

// Refuses an output that cannot be written before anything is rendered: its
// folder missing or not a folder, or the name taken by a folder.
bool CheckVideoPath(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        std::fprintf(stderr, "demo-render: %s is a folder, not a file\n", path.c_str());
        return false;
    }
    const std::string folder = FolderOf(path);
    if (stat(folder.c_str(), &info) != 0) {
        std::fprintf(stderr, "demo-render: the folder %s does not exist\n", folder.c_str());
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        std::fprintf(stderr, "demo-render: %s is not a folder\n", folder.c_str());
        return false;
    }
    return true;
}

// Opens the music as the demo does, so that a missing, unreadable or
// undecodable file is named before anything is rendered, not by ffmpeg halfway.
bool CheckMusic(const std::string& shownPath) {
    audio::System* system = nullptr;
    audio::System_Create(&system);
    audio::Result result = system->init(1, audio::INIT_SILENT_OUTPUT, nullptr);
    audio::Sound* sound = nullptr;
    if (result == audio::RESULT_OK) {
        result = system->createStream(music_url, audio::MODE_CREATESTREAM, nullptr, &sound);
    }
    system->release();
    if (result != audio::RESULT_OK) {
        std::fprintf(stderr, "demo-render: cannot use the music %s: %s\n", shownPath.c_str(),
                     audio::ErrorString(result));
        return false;
    }
    return true;
}

// Starts ffmpeg reading raw frames from a pipe; returns the pipe's write end,
// or -1 after one line.
int StartEncoder(const std::string& ffmpeg, const std::vector<std::string>& arguments) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        std::fprintf(stderr, "demo-render: cannot make a pipe to ffmpeg: %s\n",
                     std::strerror(errno));
        return -1;
    }
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
    // ffmpeg gets the signals' defaults back: it must not inherit the
    // ignored SIGPIPE, nor our held mask.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    int error = 0;
    {
        // An interruption between the spawn and the record of its pid would
        // leave ffmpeg running.
        SignalsHeld held;
        pid_t pid = 0;
        error = posix_spawn(&pid, ffmpeg.c_str(), &actions, &attributes, argv.data(), environ);
        if (error == 0) {
            gEncoderPid = pid;
        }
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[0]);
    if (error != 0) {
        std::fprintf(stderr, "demo-render: cannot start %s: %s\n", ffmpeg.c_str(),
                     std::strerror(error));
        close(ends[1]);
        return -1;
    }
    return ends[1];
}

// Waits for ffmpeg to end; its wait status.
int WaitForEncoder() {
    const pid_t pid = gEncoderPid;
    // Waited for without reaping first, so that the handler never signals a
    // pid that may have been reused.
    siginfo_t info;
    while (waitid(P_PID, pid, &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    SignalsHeld held;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) {
        status = -1; // lost track of it: not a clean exit
    }
    gEncoderPid = 0;
    return status;
}

std::string DescribeStatus(int status) {
    char text[64];
    if (WIFEXITED(status)) {
        std::snprintf(text, sizeof text, "exit status %d", WEXITSTATUS(status));
    } else if (WIFSIGNALED(status)) {
        std::snprintf(text, sizeof text, "killed by signal %d", WTERMSIG(status));
    } else {
        std::snprintf(text, sizeof text, "wait status %d", status);
    }
    return text;
}

uint64_t BigEndian(const unsigned char* bytes, int count) {
    uint64_t value = 0;
    for (int i = 0; i < count; ++i) {
        value = value << 8 | bytes[i];
    }
    return value;
}

// ffmpeg exits 0 even when it could not write an mp4's trailer (on a full
// disk), leaving a file without its index. The top-level boxes of a whole
// file tile it exactly, and one of them is the index, 'moov'. Other
// containers are taken on ffmpeg's word.
bool OutputLooksWhole(int fd, const std::string& path) {
    std::string extension = path.substr(std::min(path.size(), path.rfind('.')));
    for (char& c : extension) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (extension != ".mp4" && extension != ".m4v" && extension != ".mov") {
        return true;
    }
    struct stat info;
    if (fstat(fd, &info) != 0) {
        return false;
    }
    const uint64_t fileSize = static_cast<uint64_t>(info.st_size);
    uint64_t offset = 0;
    bool index = false;
    while (offset < fileSize) {
        const uint64_t left = fileSize - offset;
        unsigned char header[16];
        if (left < 8 || pread(fd, header, 8, static_cast<off_t>(offset)) != 8) {
            return false;
        }
        uint64_t size = BigEndian(header, 4);
        uint64_t headerSize = 8;
        if (size == 1) {
            if (left < 16 || pread(fd, header + 8, 8, static_cast<off_t>(offset + 8)) != 8) {
                return false;
            }
            size = BigEndian(header + 8, 8);
            headerSize = 16;
        } else if (size == 0) {
            size = left; // the last box, to the end of the file
        }
        if (size < headerSize || size > left) {
            return false;
        }
        index = index || std::memcmp(header + 4, "moov", 4) == 0;
        offset += size;
    }
    return index;
}

int RenderVideo(const Options& options, Capture& capture, const std::string& ffmpeg, int tempFd,
                const std::string& outPath) {
    const double fromSec = options.fromRow / kRowsPerSecond;
    const long first = options.firstFrame;
    const long end = options.endFrame < 0 ? VideoFrames(options) : options.endFrame;
    const long frames = end - first;
    const double firstSec = fromSec + static_cast<double>(first) / options.fps;
    char size[32];
    std::snprintf(size, sizeof size, "%dx%d", options.width, options.height);
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.6f", options.fps);
    char seek[32];
    std::snprintf(seek, sizeof seek, "%.6f", firstSec);
    char crf[16];
    std::snprintf(crf, sizeof crf, "%d", options.crf);
    std::vector<std::string> arguments = {ffmpeg, "-hide_banner", "-loglevel", "error", "-y",
                                          "-f",   "rawvideo",     "-pix_fmt",  "rgb24", "-s",
                                          size,   "-framerate",   rate,        "-i",    "-"};
    // "file:" keeps a ':' in a path from being read as a protocol.
    if (options.audio) {
        arguments.insert(arguments.end(), {"-ss", seek, "-i", std::string("file:") + music_url});
    }
    arguments.insert(arguments.end(), {"-map", "0:v", "-vf", "vflip"});
    if (options.audio) {
        // apad: silence after the music, so that a span that runs past its end
        // (a short piece) still gets every frame; -shortest then ends at the
        // last frame.
        arguments.insert(arguments.end(), {"-map", "1:a", "-af", "apad"});
    }
    // The fastest preset turns off the deblocking filter and CABAC; both
    // cost little and keep dark gradients from breaking into blocks (every
    // other preset has them on already).
    arguments.insert(arguments.end(), {"-c:v", "libx264", "-preset", options.preset, "-crf", crf,
                                       "-x264-params", "deblock=1:cabac=1", "-pix_fmt", "yuv420p"});
    if (options.audio) {
        arguments.insert(arguments.end(), {"-c:a", "aac", "-b:a", "192k", "-shortest"});
    } else {
        arguments.push_back("-an");
    }
    arguments.insert(arguments.end(),
                     {"-movflags", "+faststart", std::string("file:") + gTempPath});
    const int pipe = StartEncoder(ffmpeg, arguments);
    if (pipe < 0) {
        close(tempFd);
        DiscardTemp();
        return 1;
    }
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
    cFrameWriter writer(pipe);
    for (long i = first; i < end; ++i) {
        const double row = (fromSec + static_cast<double>(i) / options.fps) * kRowsPerSecond;
        if (!writer.Send(capture.Frame(row))) {
            break;
        }
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Frames drawn: the writer is at most two behind.
        const long done = i + 1 - first;
        if (done % 30 == 0 || done == frames) {
            const double perSec = done / std::max(elapsed, 1e-6);
            std::fprintf(stderr, "%sdemo-render: frame %ld/%ld, %.1f frames/s, %.0f s left%s",
                         terminal ? "\r" : "", done, frames, perSec, (frames - done) / perSec,
                         terminal ? "   " : "\n");
        }
    }
    if (terminal) {
        std::fprintf(stderr, "\n");
    }
    writer.Finish();
    const long written = writer.Written();
    const int writeError = writer.Error();
    close(pipe);
    const int status = WaitForEncoder();
    const bool encoded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (written < frames || !encoded) {
        if (writeError == EPIPE) {
            std::fprintf(stderr,
                         "demo-render: ffmpeg stopped after %ld of %ld frames (%s); %s not "
                         "written\n",
                         written, frames, DescribeStatus(status).c_str(), outPath.c_str());
        } else if (writeError != 0) {
            std::fprintf(stderr, "demo-render: cannot send frames to ffmpeg: %s; %s not written\n",
                         std::strerror(writeError), outPath.c_str());
        } else {
            std::fprintf(stderr, "demo-render: ffmpeg failed (%s); %s not written\n",
                         DescribeStatus(status).c_str(), outPath.c_str());
        }
        close(tempFd);
        DiscardTemp();
        return 1;
    }
    if (!OutputLooksWhole(tempFd, outPath)) {
        std::fprintf(stderr, "demo-render: ffmpeg left an incomplete file; %s not written\n",
                     outPath.c_str());
        close(tempFd);
        DiscardTemp();
        return 1;
    }
    if (!CommitTemp(tempFd, outPath)) {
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

    InstallInterruptHandlers();

    const std::string outDir = Absolute(options.out);
    const std::string videoPath = Absolute(options.video);
    if (!videoPath.empty() && !CheckVideoPath(videoPath)) {
        return 1;
    }
    if (chdir(options.dir.c_str()) != 0) {
        if (errno == ENOENT) {
            std::fprintf(stderr, "demo-render: the folder %s does not exist\n",
                         options.dir.c_str());
        } else {
            std::fprintf(stderr, "demo-render: cannot enter %s: %s\n", options.dir.c_str(),
                         std::strerror(errno));
        }
        return 1;
    }

    if (!outDir.empty()) {
        struct stat info;
        if (mkdir(outDir.c_str(), 0777) != 0 && errno != EEXIST) {
            std::fprintf(stderr, "demo-render: cannot create %s: %s\n", outDir.c_str(),
                         std::strerror(errno));
            return 1;
        }
        if (stat(outDir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            std::fprintf(stderr, "demo-render: %s is not a folder\n", outDir.c_str());
            return 1;
        }
    }

    // Everything the video needs besides the frames is checked before the
    // slow part, so that each failure is one line naming its cause.
    std::string ffmpeg;
    int videoFd = -1;
    if (!videoPath.empty()) {
        if (!CheckMusic(options.dir + "/" + music_url)) {
            return 1;
        }
        ffmpeg = FindOnPath("ffmpeg");
        if (ffmpeg.empty()) {
            std::fprintf(stderr, "demo-render: ffmpeg is not on PATH; it encodes the video\n");
            return 1;
        }
        videoFd = CreateTemp(videoPath);
        if (videoFd < 0) {
            return 1;
        }
    }

    // Hidden window of the asked size, the stages of the demo's start-up
    // but the music (ffmpeg reads the file itself).
    DemoSession session;
    SessionOptions sessionOptions;
    sessionOptions.program = "demo-render";
    sessionOptions.window = SESSION_HIDDEN;
    sessionOptions.width = options.width * options.supersample;
    sessionOptions.height = options.height * options.supersample;
    sessionOptions.music = false;
    sessionOptions.samples = options.samples;
    if (session.Open(sessionOptions) != 0) {
        DiscardTemp();
        return 1;
    }

    Capture capture(session, options.width, options.height, options.supersample);
    const int status = options.video.empty()
                           ? RenderStills(options, capture, outDir)
                           : RenderVideo(options, capture, ffmpeg, videoFd, videoPath);
    session.Close();
    return status;
}
