// clockbench: how good the music clock is. Plays a stream, polls the position
// at a display's refresh rate (144 Hz by default) for 10 s the way the frame
// loop does (update, then read), and prints a table:
//   new        share of polls that saw a new position (every refresh gets a row)
//   step p99   99th percentile of |position step - wall-clock step|
//   drift      the position's rate against the monotonic clock, in ppm: the
//              slope of a least-squares line, once the clock has settled
//              (kSettleSec after the first sound), and over the whole run
//   lead       largest lead of the position over the output's own report
//   seek       time from a seek until the output has mixed the new place (its
//              report of it heard, less the device's latency), and until the
//              position moves on from the sought frame
// Targets: new >= 99.5 %, step p99 <= 1 ms, |drift| <= 100 ppm, lead <= 2 ms,
// seek mixed within one mixing period (23.2 ms).
// The polls before the output reports the first sound heard (its start-up
// latency, tens of ms) are left out of the first two: nothing can move then.
//
//   clockbench [--silent] [--hz N] [--seconds S] [--csv FILE] [file.mp3]
// Uses OpenAL's null output unless ALSOFT_DRIVERS is already set. --csv writes
// every poll (wall s, position frames, output report frames) for plotting.
#include "AudioStream.h"

#include <AL/alc.h>
#include <AL/alext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

const double kFramesPerSec = 44100.0;
// The clock finds the lowest edge of the output's reports over its first
// second or so (OpenAL's null output mixes up to half a period late, in a
// slow cycle); the steady drift is measured after this.
const double kSettleSec = 2.0;
// Every poll is kept in memory (24 bytes), so the run is bounded: displays
// refresh at a few hundred Hz at most, and the music is shorter than an hour.
const double kMaxHz = 1000.0;
const double kMaxSeconds = 3600.0;

struct Poll {
    double wallSec;
    double positionFrames;
    double deviceFrames;
};

double Percentile(std::vector<double> values, double share) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(share * double(values.size())));
    return values[index];
}

// Least-squares slope of position against wall time, minus 1, in ppm.
double DriftPpm(const std::vector<Poll>& polls, size_t first) {
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t i = first; i < polls.size(); ++i) {
        const double x = polls[i].wallSec;
        const double y = polls[i].positionFrames / kFramesPerSec;
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    const double n = double(polls.size() - first);
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    return (slope - 1.0) * 1e6;
}

// A number that is all of text and finite; atof took "1e9x" and "nan".
bool ParseNumber(const char* text, double* value) {
    char* end = nullptr;
    errno = 0;
    *value = std::strtod(text, &end);
    return end != text && *end == '\0' && errno == 0 && std::isfinite(*value);
}

// The CSV is written to a temporary file beside its path, opened before the
// run so that a path that cannot be written is named at once, and renamed
// only when complete: a failed run leaves nothing under the final name.
class cCsvFile {
  public:
    ~cCsvFile() {
        if (mFile) {
            std::fclose(mFile);
            std::remove(mTempPath.c_str());
        }
    }
    bool Open(const char* path) {
        mPath = path;
        mTempPath = mPath + ".XXXXXX";
        const int fd = mkstemp(mTempPath.data());
        if (fd >= 0) {
            // mkstemp makes the file private; the CSV gets what fopen would give.
            const mode_t mask = umask(0);
            umask(mask);
            fchmod(fd, 0666 & ~mask);
        }
        mFile = fd < 0 ? nullptr : fdopen(fd, "w");
        if (!mFile) {
            const int error = errno;
            if (fd >= 0) {
                close(fd);
                std::remove(mTempPath.c_str());
            }
            std::fprintf(stderr, "clockbench: cannot write %s: %s\n", path, std::strerror(error));
            return false;
        }
        return true;
    }
    FILE* File() const { return mFile; }
    // False, after its line, when the data could not all be written.
    bool Finish() {
        const bool written = std::ferror(mFile) == 0;
        const bool closed = std::fclose(mFile) == 0;
        mFile = nullptr;
        if (!written || !closed || std::rename(mTempPath.c_str(), mPath.c_str()) != 0) {
            const int error = errno;
            std::remove(mTempPath.c_str());
            std::fprintf(stderr, "clockbench: cannot write %s: %s\n", mPath.c_str(),
                         std::strerror(error));
            return false;
        }
        return true;
    }

  private:
    std::string mPath;
    std::string mTempPath;
    FILE* mFile = nullptr;
};

int Fail(const char* what, audio::Result result) {
    std::fprintf(stderr, "clockbench: %s: (%d) %s\n", what, int(result),
                 audio::ErrorString(result));
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    bool silent = false;
    double hz = 144.0;
    double seconds = 10.0;
    const char* path = TZM_CLOCKBENCH_MUSIC;
    const char* csvPath = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf(
                "usage: clockbench [--silent] [--hz N] [--seconds S] [--csv FILE] [file.mp3]\n"
                "Polls the music clock at N Hz (default 144) for S seconds (default 10) on\n"
                "OpenAL's null output, or on the silent output with --silent, and prints the\n"
                "share of polls that saw a new position, the p99 of |step - wall step|, the\n"
                "drift against the wall clock and the largest lead over the output's own\n"
                "report. N is 1 to 1000 and S at most 3600. --csv writes every poll; FILE\n"
                "appears only when complete.\n");
            return 0;
        }
        if (std::strcmp(argv[i], "--silent") == 0) {
            silent = true;
        } else if (std::strcmp(argv[i], "--hz") == 0 && i + 1 < argc) {
            if (!ParseNumber(argv[++i], &hz) || hz < 1.0 || hz > kMaxHz) {
                std::fprintf(stderr, "clockbench: --hz '%s' is not a number from 1 to %.0f\n",
                             argv[i], kMaxHz);
                return 2;
            }
        } else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            if (!ParseNumber(argv[++i], &seconds) || seconds <= 0.0 || seconds > kMaxSeconds) {
                std::fprintf(stderr,
                             "clockbench: --seconds '%s' is not a number above 0 and up to %.0f\n",
                             argv[i], kMaxSeconds);
                return 2;
            }
        } else if (std::strcmp(argv[i], "--csv") == 0 && i + 1 < argc) {
            csvPath = argv[++i];
        } else if (argv[i][0] != '-') {
            path = argv[i];
        } else if (i + 1 == argc &&
                   (std::strcmp(argv[i], "--hz") == 0 || std::strcmp(argv[i], "--seconds") == 0 ||
                    std::strcmp(argv[i], "--csv") == 0)) {
            std::fprintf(stderr, "clockbench: %s needs a value\n", argv[i]);
            return 2;
        } else {
            std::fprintf(stderr, "clockbench: unknown option %s (see --help)\n", argv[i]);
            return 2;
        }
    }
    cCsvFile csv;
    if (csvPath && !csv.Open(csvPath)) {
        return 1;
    }
    setenv("ALSOFT_DRIVERS", "null", 0);

    audio::System* system = nullptr;
    audio::Sound* sound = nullptr;
    audio::Channel* channel = nullptr;
    audio::Result result = audio::System_Create(&system);
    if (result != audio::RESULT_OK) {
        return Fail("create", result);
    }
    result = system->init(1, silent ? audio::INIT_SILENT_OUTPUT : audio::INIT_NORMAL, nullptr);
    if (result != audio::RESULT_OK) {
        return Fail("init", result);
    }
    result = system->createStream(path, audio::MODE_CREATESTREAM, nullptr, &sound);
    if (result != audio::RESULT_OK) {
        std::fprintf(stderr, "clockbench: %s\n", path);
        return Fail("createStream", result);
    }
    uint32_t lengthFrames = 0;
    sound->getLength(&lengthFrames, audio::TIMEUNIT_PCM);
    if (lengthFrames / kFramesPerSec < seconds + 1.0) {
        std::fprintf(stderr, "clockbench: %s is shorter than %.0f s\n", path, seconds + 1.0);
        return 1;
    }
    result = system->playSound(-1, sound, false, &channel);
    if (result != audio::RESULT_OK) {
        return Fail("playSound", result);
    }

    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const Clock::duration period =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / hz));
    const size_t count = size_t(seconds * hz);
    std::vector<Poll> polls;
    polls.reserve(count);
    Clock::time_point deadline = start;
    for (size_t i = 1; i <= count; ++i) {
        // Like a display, a poll whose moment has passed (the machine was
        // busy) is dropped rather than made at once after the previous one.
        deadline += period;
        while (deadline < Clock::now()) {
            deadline += period;
        }
        std::this_thread::sleep_until(deadline);
        system->update();
        uint32_t position = 0;
        channel->getPosition(&position, audio::TIMEUNIT_PCM);
        const double wallSec = std::chrono::duration<double>(Clock::now() - start).count();
        double device = 0.0;
        channel->getDevicePosition(&device);
        polls.push_back({wallSec, double(position), device});
    }

    size_t firstHeard = 0;
    while (firstHeard < polls.size() && polls[firstHeard].deviceFrames <= 0.0) {
        ++firstHeard;
    }
    if (firstHeard + 2 >= polls.size()) {
        std::fprintf(stderr, "clockbench: the output never reported any sound heard\n");
        return 1;
    }
    size_t settled = firstHeard;
    while (settled < polls.size() &&
           polls[settled].wallSec < polls[firstHeard].wallSec + kSettleSec) {
        ++settled;
    }

    size_t fresh = 0;
    std::vector<double> stepErrorsMs;
    double leadMs = -1e9;
    for (size_t i = 0; i < polls.size(); ++i) {
        leadMs = std::max(leadMs,
                          (polls[i].positionFrames - polls[i].deviceFrames) / kFramesPerSec * 1e3);
        if (i <= firstHeard) {
            continue;
        }
        fresh += polls[i].positionFrames != polls[i - 1].positionFrames;
        const double stepMs =
            (polls[i].positionFrames - polls[i - 1].positionFrames) / kFramesPerSec * 1e3;
        const double wallMs = (polls[i].wallSec - polls[i - 1].wallSec) * 1e3;
        stepErrorsMs.push_back(std::fabs(stepMs - wallMs));
    }
    const double freshShare = 100.0 * double(fresh) / double(stepErrorsMs.size());
    const double p99Ms = Percentile(stepErrorsMs, 0.99);
    const double maxStepErrorMs = Percentile(stepErrorsMs, 1.0);
    const double driftPpm = DriftPpm(polls, std::min(settled, polls.size() - 2));
    const double wholeDriftPpm = DriftPpm(polls, firstHeard);

    std::printf("clockbench: %s output, %.0f Hz polls for %.0f s (%zu polls, first sound "
                "reported after %.0f ms)\n",
                system->isSilent() ? "silent" : "OpenAL", hz, seconds, polls.size(),
                polls[firstHeard].wallSec * 1e3);
    std::printf("%-34s %12s %12s\n", "measure", "value", "target");
    std::printf("%-34s %11.2f%% %12s  %s\n", "polls with a new position", freshShare, ">= 99.5%",
                freshShare >= 99.5 ? "ok" : "MISSED");
    std::printf("%-34s %9.3f ms %12s  %s\n", "p99 |step - wall step|", p99Ms, "<= 1 ms",
                p99Ms <= 1.0 ? "ok" : "MISSED");
    std::printf("%-34s %9.3f ms\n", "max |step - wall step|", maxStepErrorMs);
    std::printf("%-34s %8.1f ppm %12s  %s\n", "drift against wall clock (settled)", driftPpm,
                "+-100 ppm", std::fabs(driftPpm) <= 100.0 ? "ok" : "MISSED");
    std::printf("%-34s %8.1f ppm\n", "drift over the whole run", wholeDriftPpm);
    std::printf("%-34s %9.3f ms %12s  %s\n", "largest lead over device report", leadMs, "<= 2 ms",
                leadMs <= 2.0 ? "ok" : "MISSED");

    // Seeks: from the call until the output reports the new place heard, and
    // until the position moves on from the sought frame. Target: one mixing
    // period of OpenAL Soft (1024 frames, 23.2 ms).
    std::vector<double> heardMs;
    std::vector<double> movedMs;
    for (int i = 0; i < 20; ++i) {
        const uint32_t target = uint32_t((i * 7919u) % 97u) * (lengthFrames / 100u);
        const Clock::time_point seekStart = Clock::now();
        if (channel->setPosition(target, audio::TIMEUNIT_PCM) != audio::RESULT_OK) {
            std::fprintf(stderr, "clockbench: the seek to frame %u failed\n", target);
            return 1;
        }
        double heard = -1.0;
        double moved = -1.0;
        while ((heard < 0.0 || moved < 0.0) && Clock::now() - seekStart < std::chrono::seconds(1)) {
            system->update();
            uint32_t position = 0;
            channel->getPosition(&position, audio::TIMEUNIT_PCM);
            double device = 0.0;
            channel->getDevicePosition(&device);
            const double ms =
                std::chrono::duration<double, std::milli>(Clock::now() - seekStart).count();
            if (heard < 0.0 && device > double(target)) {
                heard = ms;
            }
            if (moved < 0.0 && position > target) {
                moved = ms;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        heardMs.push_back(heard < 0.0 ? 1000.0 : heard);
        movedMs.push_back(moved < 0.0 ? 1000.0 : moved);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // What the device holds mixed but unplayed: no seek can be heard sooner.
    // The rest of "heard after" is the wait for the next mix.
    double latencyMs = 0.0;
    ALCcontext* context = alcGetCurrentContext();
    ALCdevice* device = context ? alcGetContextsDevice(context) : nullptr;
    if (device && alcIsExtensionPresent(device, "ALC_SOFT_device_clock")) {
        auto getInteger64 = reinterpret_cast<LPALCGETINTEGER64VSOFT>(
            alcGetProcAddress(device, "alcGetInteger64vSOFT"));
        ALCint64SOFT nanoseconds = 0;
        getInteger64(device, ALC_DEVICE_LATENCY_SOFT, 1, &nanoseconds);
        latencyMs = double(nanoseconds) * 1e-6;
    }
    for (double& ms : heardMs) {
        ms -= latencyMs;
    }
    const double heardP50 = Percentile(heardMs, 0.5);
    const double heardMax = Percentile(heardMs, 1.0);
    std::printf("%-34s %9.3f ms %12s  %s\n", "seek mixed after (median)", heardP50, "<= 23.2 ms",
                heardP50 <= 23.2 ? "ok" : "MISSED");
    std::printf("%-34s %9.3f ms\n", "seek mixed after (max of 20)", heardMax);
    std::printf("%-34s %9.3f ms\n", "  + device latency", latencyMs);
    std::printf("%-34s %9.3f ms\n", "position moves on after (median)", Percentile(movedMs, 0.5));

    bool csvWritten = true;
    if (csvPath) {
        std::fprintf(csv.File(), "wall_s,position_frames,device_frames\n");
        for (const Poll& poll : polls) {
            std::fprintf(csv.File(), "%.6f,%.0f,%.1f\n", poll.wallSec, poll.positionFrames,
                         poll.deviceFrames);
        }
        csvWritten = csv.Finish();
    }

    sound->release();
    system->close();
    system->release();
    return csvWritten ? 0 : 1;
}
