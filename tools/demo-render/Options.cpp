/*
 * Reads argv into Options in one pass. Options without a value are handled first; any other name
 * must be in the list of value options, and each value goes through a parser that refuses anything
 * but the whole text within range. After the pass, cross-checks run in order: RUNDIR given, rows
 * and --to within kEndRow, exactly one of the stills and video forms, --to after --from, --frames
 * within VideoFrames, then the default size by form and the size cap with supersampling. The first
 * fault prints one line and returns false.
 */
#include "Options.h"

#include "MusicClock.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

// Printed whole on stdout by --help and -h, which then exit 0.
const char* const kUsage =
    "usage: demo-render --dir RUNDIR --rows R1,R2,... --out DIR [--size WxH]\n"
    "       demo-render --dir RUNDIR --video OUT.mp4 [--fps 60] [--size 1920x1080]\n"
    "                   [--from ROW] [--to ROW] [--frames FIRST:END] [--no-audio]\n"
    "                   [--preset ultrafast] [--crf 17]\n"
    "       either form: [--samples 4] [--supersample 1] [--tracks FILE]\n"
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
    "              quality (docs/measurements.md)\n"
    "  --samples N draws the meshes multisampled, N samples a pixel (0, 2, 4\n"
    "              or 8; default 4, at most what the GL offers): anti-aliased\n"
    "              edges; 0 draws as the demo plays\n"
    "  --supersample N  also draws every frame at N times the size and\n"
    "              averages each N x N block (1 to 4, default 1): smoother\n"
    "              textures too, for N x N the drawing time\n"
    "  --size WxH  plays the role of the display: the picture is scaled by\n"
    "              WxH / 1280x720 and letterboxed as in the demo\n"
    "  --tracks FILE  the tracks compiled in memory from the text track source\n"
    "              FILE, as the edit mode does, instead of RUNDIR's track files\n"
    "              (the edit mode's captures use it)\n"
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

// The cap on each side of --size, and later on the larger side times --supersample.
const int kMaxSide = 16384;

// Digits only, 1 to kMaxSide; advances text past them. Read by hand because
// sscanf's %d wraps 4294967297 round to 1.
bool ParseSide(const char** text, int* side) {
    const char* p = *text;
    long value = 0;
    // Stops reading digits once the value passes kMaxSide, so the long stays below 163850:
    // "4294967297" stops at 42949 and is refused.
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
    // For "1920x1080", the first side reads 1920 and stops at 'x', the comma expression steps past
    // it, the second side reads 1080, and the text must end there. "1920x1080p" and "0x720" fail.
    return ParseSide(&text, width) && *text == 'x' && (++text, ParseSide(&text, height)) &&
           *text == '\0';
}

bool ParseNumber(const char* text, double* value) {
    char* end = nullptr;
    errno = 0;
    *value = std::strtod(text, &end);
    // The whole text must be consumed, with no range error and no inf or nan. An empty text fails
    // because end stays at text.
    return end != text && *end == '\0' && errno == 0 && std::isfinite(*value);
}

bool ParseFrames(const char* text, long* first, long* end) {
    char tail = 0;
    // The trailing %c matches only when characters follow the second number, so "0:10x" gives 3
    // and fails. "5:5" fails too, because END must exceed FIRST.
    return std::sscanf(text, "%ld:%ld%c", first, end, &tail) == 2 && *first >= 0 && *end > *first;
}

bool ParsePreset(const char* text) {
    // x264's preset names; any other text is refused.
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
    // Using <= lets the item after a trailing comma be read: "1," yields an empty item, which
    // ParseNumber refuses, as it does the empty middle of "1,,2".
    while (start <= list.size()) {
        const size_t comma = list.find(',', start);
        const std::string item =
            list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        double row = 0.0;
        if (!ParseNumber(item.c_str(), &row) || row < 0.0) {
            return false;
        }
        // Rows are appended to what earlier --rows options gave, so the option can be repeated.
        rows->push_back(row);
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    return !rows->empty();
}

} // namespace

// Counts the frames whose start time, k / fps after fromSec, lies before toSec. The 1e-9 keeps
// rounding error from adding a frame: a span of exactly 10 s at 60 fps gives 600, not 601 from
// 600.0000001. A span of 10.01 s gives 600.6 and so 601, because frame 600 starts at 10.0 s,
// before the end.
long VideoFrames(const Options& options) {
    const double fromSec = options.fromRow / kRowsPerSecond;
    const double toSec = options.toRow / kRowsPerSecond;
    return static_cast<long>(std::ceil((toSec - fromSec) * options.fps - 1e-9));
}

bool ParseOptions(int argc, char** argv, Options* options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Exits at once, whatever else is on the line or was already parsed.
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
            "--dir", "--rows",   "--out",    "--video",   "--size", "--fps",         "--from",
            "--to",  "--frames", "--preset", "--samples", "--crf",  "--supersample", "--tracks"};
        if (std::find(std::begin(kValueOptions), std::end(kValueOptions), arg) ==
            std::end(kValueOptions)) {
            std::fprintf(stderr, "demo-render: unknown option %s (see --help)\n", arg.c_str());
            return false;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "demo-render: %s needs a value\n", arg.c_str());
            return false;
        }
        // The value is taken even when it starts with --, so "--dir --video" makes "--video" the
        // RUNDIR.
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
        } else if (arg == "--tracks") {
            options->tracks = value;
            // An empty --tracks would read as not given, so it is refused.
            ok = value[0] != '\0';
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
            // Stored before the check; a refused preset makes ParseOptions return false.
            options->preset = value;
            ok = ParsePreset(value);
        } else if (arg == "--supersample") {
            double factor = 0.0;
            // Whole numbers only: "2.0" gives 2 and "2.5" is refused.
            ok = ParseNumber(value, &factor) && factor >= 1.0 && factor <= 4.0 &&
                 factor == std::floor(factor);
            options->supersample = static_cast<int>(factor);
        } else if (arg == "--samples") {
            double samples = 0.0;
            // "4" and "4.0" both give 4; anything but 0, 2, 4 and 8 is refused.
            ok = ParseNumber(value, &samples) &&
                 (samples == 0.0 || samples == 2.0 || samples == 4.0 || samples == 8.0);
            options->samples = static_cast<int>(samples);
        } else if (arg == "--crf") {
            double crf = 0.0;
            // Whole values from 0 to 51 only.
            ok = ParseNumber(value, &crf) && crf >= 0.0 && crf <= 51.0 && crf == std::floor(crf);
            options->crf = static_cast<int>(crf);
        } else {
            std::fprintf(stderr, "demo-render: unknown option %s (see --help)\n", arg.c_str());
            return false;
        }
        // --size gets its own message, giving the form and the side limit.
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
    // --from needs no check against the end of its own: the video form requires it to lie below
    // --to.
    if (options->toRow > kEndRow) {
        std::fprintf(stderr, "demo-render: --to %g is past the demo's end, row %.0f\n",
                     options->toRow, kEndRow);
        return false;
    }
    // Either --rows or --out alone counts as the stills form, so the check below can name the one
    // that is missing.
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
    // Written as !(to > from) so that equal rows are refused.
    if (video && !(options->toRow > options->fromRow)) {
        std::fprintf(stderr, "demo-render: --to must be after --from\n");
        return false;
    }
    // An endFrame of -1, meaning to the end, never exceeds the count, so only a given END is
    // checked. An END equal to the count is accepted, because END itself is not included.
    if (video && options->endFrame > VideoFrames(*options)) {
        std::fprintf(stderr, "demo-render: --frames ends after the last frame, %ld\n",
                     VideoFrames(*options));
        return false;
    }
    // A width of 0 means --size was not given, since ParseSize accepts only sides of 1 or more;
    // both sides are then set together.
    if (options->width == 0) {
        options->width = video ? 1920 : 1280;
        options->height = video ? 1080 : 720;
    }
    // Checked after the default size is set. 1920x1080 with --supersample 4 draws 7680 a side,
    // which is within the cap; 8192x4608 with 3 gives 24576 and is refused.
    if (std::max(options->width, options->height) * options->supersample > kMaxSide) {
        std::fprintf(stderr, "demo-render: --size times --supersample is over %d pixels a side\n",
                     kMaxSide);
        return false;
    }
    return true;
}
