#include "Master.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

namespace synth {

namespace {

const double kRate = 44100.0;
const double kPi = 3.14159265358979323846;

struct Biquad {
    double b0, b1, b2, a1, a2;
    double z1 = 0.0, z2 = 0.0;
    double Process(double x) {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// The two K-weighting stages (a high shelf for the head's effect, then a high
// pass), designed for 44.1 kHz from their analogue prototypes rather than
// using the published 48 kHz coefficients, which would shift both corners.
void KWeighting(Biquad* shelf, Biquad* highPass) {
    {
        const double f0 = 1681.974450955533, gainDb = 3.999843853973347;
        const double q = 0.7071752369554196;
        const double k = std::tan(kPi * f0 / kRate);
        const double vh = std::pow(10.0, gainDb / 20.0);
        const double vb = std::pow(vh, 0.4996667741545416);
        const double a0 = 1.0 + k / q + k * k;
        *shelf = {(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0,
                  (vh - vb * k / q + k * k) / a0, 2.0 * (k * k - 1.0) / a0,
                  (1.0 - k / q + k * k) / a0};
    }
    {
        const double f0 = 38.13547087602444, q = 0.5003270373238773;
        const double k = std::tan(kPi * f0 / kRate);
        const double a0 = 1.0 + k / q + k * k;
        *highPass = {1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
    }
}

// Interpolation taps for the points a quarter, half and three quarters of the
// way between two samples: a Hann-windowed sinc over 32 neighbours. With 16,
// peaks read some 0.4 dB lower than a loudness meter's 192 kHz resampler finds.
const int kTaps = 32;
struct Oversampler {
    double taps[3][kTaps];
    Oversampler() {
        for (int p = 0; p < 3; ++p) {
            const double frac = (p + 1) / 4.0;
            for (int k = 0; k < kTaps; ++k) {
                const double x = frac - (k - kTaps / 2 + 1); // distance to sample n+k-7
                const double sinc = std::sin(kPi * x) / (kPi * x);
                const double w = 0.5 + 0.5 * std::cos(kPi * x / (kTaps / 2));
                taps[p][k] = sinc * w;
            }
        }
    }
};

// Largest absolute value on or between frames [n, n+1) of both channels.
std::vector<float> FramePeaks(const float* stereo, size_t frames) {
    static const Oversampler os;
    std::vector<float> peaks(frames);
    for (size_t n = 0; n < frames; ++n) {
        double peak = 0.0;
        for (int c = 0; c < 2; ++c) {
            peak = std::max(peak, std::fabs(static_cast<double>(stereo[2 * n + c])));
            for (int p = 0; p < 3; ++p) {
                double sum = 0.0;
                for (int k = 0; k < kTaps; ++k) {
                    const long long i = static_cast<long long>(n) + k - kTaps / 2 + 1;
                    if (i >= 0 && i < static_cast<long long>(frames)) {
                        sum += os.taps[p][k] * stereo[2 * i + c];
                    }
                }
                peak = std::max(peak, std::fabs(sum));
            }
        }
        peaks[n] = static_cast<float>(peak);
    }
    return peaks;
}

} // namespace

double IntegratedLoudness(const float* stereo, size_t frames) {
    // Mean square per 100 ms step, summed over both channels; a block is four steps.
    const size_t step = static_cast<size_t>(kRate / 10);
    std::vector<double> steps;
    Biquad shelf[2], highPass[2];
    for (int c = 0; c < 2; ++c)
        KWeighting(&shelf[c], &highPass[c]);
    double sum = 0.0;
    for (size_t n = 0; n < frames; ++n) {
        for (int c = 0; c < 2; ++c) {
            const double y = highPass[c].Process(shelf[c].Process(stereo[2 * n + c]));
            sum += y * y;
        }
        if ((n + 1) % step == 0) {
            steps.push_back(sum / step);
            sum = 0.0;
        }
    }
    std::vector<double> blocks;
    for (size_t i = 3; i < steps.size(); ++i) {
        blocks.push_back((steps[i - 3] + steps[i - 2] + steps[i - 1] + steps[i]) / 4.0);
    }
    auto lufs = [](double meanSquare) { return -0.691 + 10.0 * std::log10(meanSquare); };
    auto gatedMean = [&](double gateLufs, double* mean) {
        double total = 0.0;
        size_t count = 0;
        for (double z : blocks) {
            if (z > 0.0 && lufs(z) > gateLufs)
                total += z, ++count;
        }
        *mean = count ? total / count : 0.0;
        return count > 0;
    };
    double mean = 0.0;
    if (!gatedMean(-70.0, &mean))
        return -200.0;
    if (!gatedMean(lufs(mean) - 10.0, &mean))
        return -200.0;
    return lufs(mean);
}

double TruePeak(const float* stereo, size_t frames) {
    const std::vector<float> peaks = FramePeaks(stereo, frames);
    return peaks.empty() ? 0.0 : *std::max_element(peaks.begin(), peaks.end());
}

void LimitTruePeak(float* stereo, size_t frames, float ceiling) {
    // 2 ms look-ahead: long enough that the gain falls without a click,
    // short enough that a kick's attack is not dulled before it arrives.
    const size_t lookahead = static_cast<size_t>(0.002 * kRate);
    const double release = 1.0 - std::exp(-1.0 / (0.12 * kRate));
    const std::vector<float> peaks = FramePeaks(stereo, frames);

    // need[n]: the gain that frame n alone requires. ahead[n]: the least of
    // need over [n, n + lookahead], found with a monotonic queue.
    std::vector<float> ahead(frames);
    std::deque<size_t> queue;
    auto need = [&](size_t n) { return peaks[n] > ceiling ? ceiling / peaks[n] : 1.0f; };
    size_t next = 0;
    for (size_t n = 0; n < frames; ++n) {
        for (; next < frames && next <= n + lookahead; ++next) {
            while (!queue.empty() && need(queue.back()) >= need(next))
                queue.pop_back();
            queue.push_back(next);
        }
        while (queue.front() < n)
            queue.pop_front();
        ahead[n] = need(queue.front());
    }
    // Falls at once, recovers slowly; then a moving average over the
    // look-ahead smooths the fall. Every frame averaged into frame n saw n in
    // its look-ahead, so the smoothed gain is still no more than need(n).
    double held = 1.0, window = 0.0;
    std::vector<float> gain(frames);
    for (size_t n = 0; n < frames; ++n) {
        held = std::min<double>(ahead[n], held + (1.0 - held) * release);
        gain[n] = static_cast<float>(held);
        window += held;
        if (n > lookahead)
            window -= gain[n - lookahead - 1];
        const double average = window / static_cast<double>(std::min(n, lookahead) + 1);
        stereo[2 * n] = static_cast<float>(stereo[2 * n] * average);
        stereo[2 * n + 1] = static_cast<float>(stereo[2 * n + 1] * average);
    }
}

} // namespace synth
