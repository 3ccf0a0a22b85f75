/*
 * Reads the calling thread's CPU clock and the monotonic clock as seconds through one shared
 * helper. Picks a percentile from a sorted copy of the samples by a rounded index. Scans
 * /proc/self/status for the resident and peak resident sizes.
 */
#include "Measure.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

const double kNsPerSec = 1e9;

double Seconds(clockid_t clock) {
    timespec now;
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / kNsPerSec;
}

} // namespace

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
    // Rounds to the nearest index: with 5 samples and fraction 0.95, 0.95*4+0.5 = 4.3 truncates to
    // 4, the largest sample.
    const size_t index =
        static_cast<size_t>(fraction * static_cast<double>(samples.size() - 1) + 0.5);
    return samples[std::min(index, samples.size() - 1)];
}

bool ReadMemory(long* rssKb, long* peakKb) {
    FILE* file = std::fopen("/proc/self/status", "r");
    if (!file) {
        return false;
    }
    char line[256];
    *rssKb = -1;
    *peakKb = -1;
    // Every line is tried against both patterns, and only the matching one writes its value.
    while (std::fgets(line, sizeof line, file)) {
        std::sscanf(line, "VmRSS: %ld", rssKb);
        std::sscanf(line, "VmHWM: %ld", peakKb);
    }
    std::fclose(file);
    return *rssKb >= 0 && *peakKb >= 0;
}
