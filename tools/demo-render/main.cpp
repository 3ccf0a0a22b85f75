// demo-render: the demo makers' capture tool. Renders chosen rows of the demo
// to PNG files, or the whole demo (or a span of it) to an mp4 with the music,
// through the same start-up stages and frame function as the demo itself.
// Frames are timed by the music (row / 23.2 s), never by the wall clock, so
// every run gives the same pictures.
//
// The units: Options (the command line), Xvfb (the re-run without a
// display), TempFile (outputs under temporary names and the interrupt
// handler), Capture (the frames), Stills (--rows), Video (--video) with
// Encoder (the ffmpeg child) and Mp4Check (the finished file's check), and
// FrameWriter (the frames into the encoder's pipe).
#include "Capture.h"
#include "Encoder.h"
#include "Options.h"
#include "Stills.h"
#include "TempFile.h"
#include "Video.h"
#include "Xvfb.h"

#include "MusicClock.h"
#include "Session.h"
#include "TrackSource.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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
    const std::string tracksPath = Absolute(options.tracks);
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
    // A text source is compiled before the slow part too: its errors are
    // the edit mode's to show.
    sync_device* trackDevice = nullptr;
    if (!tracksPath.empty()) {
        TrackSource source;
        std::vector<std::string> errors;
        if (!LoadTrackSource(tracksPath, &source, &errors)) {
            std::fprintf(stderr, "demo-render: %s\n",
                         errors.empty() ? tracksPath.c_str() : errors.front().c_str());
            DiscardTemp();
            return 1;
        }
        trackDevice = CreateTrackSourceDevice(source);
        if (!trackDevice) {
            std::fprintf(stderr, "demo-render: out of memory for the tracks of %s\n",
                         tracksPath.c_str());
            DiscardTemp();
            return 1;
        }
    }

    DemoSession session;
    SessionOptions sessionOptions;
    sessionOptions.trackDevice = trackDevice;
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
