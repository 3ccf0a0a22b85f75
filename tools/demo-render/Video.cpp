#include "Video.h"

#include "Encoder.h"
#include "FrameWriter.h"
#include "Mp4Check.h"
#include "MusicClock.h"
#include "TempFile.h"

#include "AudioStream.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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
                     {"-movflags", "+faststart", std::string("file:") + TempPath()});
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
