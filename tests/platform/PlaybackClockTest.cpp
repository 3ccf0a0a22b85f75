// The music clock's smoothing on made-up output reports: an output that mixes
// in 1024-frame periods and checks the time every half period with jitter, as
// OpenAL Soft's null output does, polled the way displays and the frame loop
// poll it. Deterministic: the time is simulated.
#include "PlaybackClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

const double kRate = 44100.0;
const double kPeriodFrames = 1024.0;
const double kMaxLeadFrames = audio::PlaybackClock::kMaxLeadSec * kRate;

// Reports what a period-mixing output has mixed: it wakes every half period
// plus a little (scheduler jitter), and mixes every whole period that is due.
// Its own time runs ppm faster than the monotonic clock. During a machine
// stall it does not wake, and then catches up; during an underrun the sound
// stops and resumes later where it stopped.
class SteppingOutput {
  public:
    SteppingOutput(double ppm, double stallStartSec, double stallSec, bool underrun)
        : mPpm(ppm), mStallStart(stallStartSec), mStallSec(stallSec), mUnderrun(underrun) {}

    double ReportAt(double nowSec) {
        while (mNextWakeSec <= nowSec) {
            double wake = mNextWakeSec;
            if (wake >= mStallStart && wake < mStallStart + mStallSec) {
                wake = mStallStart + mStallSec;
            }
            double playedSec = wake;
            if (mUnderrun && wake >= mStallStart) {
                playedSec = std::max(mStallStart, wake - mStallSec);
            }
            const double due = playedSec * (1.0 + mPpm * 1e-6) * kRate;
            while (mMixed + kPeriodFrames <= due) {
                mMixed += kPeriodFrames;
            }
            mNextWakeSec = wake + kPeriodFrames / kRate / 2.0 + Jitter();
        }
        return mMixed;
    }

  private:
    double Jitter() {
        mSeed = mSeed * 1664525u + 1013904223u;
        return 0.00002 + 0.0003 * double(mSeed >> 8) / double(1u << 24);
    }

    double mPpm, mStallStart, mStallSec;
    bool mUnderrun;
    double mNextWakeSec = 0.0;
    double mMixed = 0.0;
    uint32_t mSeed = 12345u;
};

struct Sample {
    double sec, position, report;
};

// Slope of position (s) against time, minus 1, in ppm, over samples from fromSec.
double DriftPpm(const std::vector<Sample>& samples, double fromSec) {
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const Sample& s : samples) {
        if (s.sec < fromSec) {
            continue;
        }
        const double y = s.position / kRate;
        n += 1;
        sx += s.sec;
        sy += y;
        sxx += s.sec * s.sec;
        sxy += s.sec * y;
    }
    return ((n * sxy - sx * sy) / (n * sxx - sx * sx) - 1.0) * 1e6;
}

TEST(PlaybackClock, FollowsSteppingOutputSmoothly) {
    struct Case {
        const char* what;
        double pollHz;
        double outputPpm;
        double stallStartSec, stallSec;
        bool underrun;
        double runSec;
    };
    const Case cases[] = {
        {"60 Hz display", 60, 0, 1e9, 0, false, 20},
        {"144 Hz display", 144, 0, 1e9, 0, false, 20},
        {"240 Hz display", 240, 0, 1e9, 0, false, 20},
        {"frame loop waiting 0.5 ms", 2000, 0, 1e9, 0, false, 20},
        {"output 300 ppm fast", 144, 300, 1e9, 0, false, 120},
        {"output 300 ppm slow", 144, -300, 1e9, 0, false, 120},
        {"machine stalls 60 ms", 144, 0, 8.0, 0.060, false, 20},
        {"underrun of 300 ms", 144, 0, 8.0, 0.300, true, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SteppingOutput output(c.outputPpm, c.stallStartSec, c.stallSec, c.underrun);
        audio::PlaybackClock clock(kRate);
        std::vector<Sample> samples;
        for (double t = 0.0; t < c.runSec; t += 1.0 / c.pollHz) {
            const double report = output.ReportAt(t);
            samples.push_back({t, clock.Advance(t, report, false), report});
        }

        const double disturbedUntil = c.stallStartSec + c.stallSec + 1.5;
        size_t polls = 0, fresh = 0;
        std::vector<double> stepErrorsMs;
        double largestLag = 0.0;
        for (size_t i = 1; i < samples.size(); ++i) {
            const Sample& a = samples[i - 1];
            const Sample& b = samples[i];
            const double wallFrames = (b.sec - a.sec) * kRate;
            ASSERT_GE(b.position, a.position) << "went backwards at " << b.sec << " s";
            ASSERT_LE(b.position, b.report + kMaxLeadFrames + 1e-6)
                << "ahead of the output at " << b.sec << " s";
            ASSERT_LE(b.position - a.position, wallFrames * 1.1 + 1e-6)
                << "leapt at " << b.sec << " s";
            largestLag = std::max(largestLag, b.report - b.position);
            // Settled: a second after the first sound, away from the stall.
            if (a.report > 0.0 && a.sec > 1.0 &&
                (b.sec < c.stallStartSec || b.sec > disturbedUntil)) {
                ++polls;
                fresh += b.position > a.position;
                stepErrorsMs.push_back(std::fabs(b.position - a.position - wallFrames) / kRate *
                                       1e3);
            }
        }
        EXPECT_GE(double(fresh), 0.995 * double(polls));
        std::sort(stepErrorsMs.begin(), stepErrorsMs.end());
        EXPECT_LE(stepErrorsMs[size_t(0.99 * double(stepErrorsMs.size()))], 1.0);
        // Behind the output by about a period, its late mixes and a few ms of
        // margin; never by a growing amount.
        EXPECT_LE(largestLag / kRate, 0.060 + c.stallSec);
        // Exactly the monotonic clock's rate while the output keeps it; an
        // output off that rate is followed in corrections, which the lag bound
        // above checks over a long run.
        if (c.outputPpm == 0.0) {
            EXPECT_NEAR(DriftPpm(samples, c.runSec - 10.0), 0.0, 100.0);
        }
    }
}

TEST(PlaybackClock, StaysAtZeroUntilHeardAndAtTheEndOnceEnded) {
    audio::PlaybackClock clock(kRate);
    EXPECT_EQ(clock.Advance(0.000, 0.0, false), 0.0);
    EXPECT_EQ(clock.Advance(0.040, 0.0, false), 0.0);
    // The first sound: it may lead the report by the limit, no more.
    EXPECT_LE(clock.Advance(0.050, 100.0, false), 100.0 + kMaxLeadFrames);

    const double length = 20000.0;
    double last = clock.Position();
    // Ended with the position behind: it runs up at the nominal rate, not in one jump.
    for (double t = 0.051; t < 1.0; t += 0.001) {
        const double position = clock.Advance(t, length, true);
        EXPECT_GE(position, last);
        EXPECT_LE(position - last, 0.001 * kRate + 1e-6);
        last = position;
    }
    EXPECT_EQ(last, length);
    EXPECT_EQ(clock.Advance(5.0, length, true), length);
}

} // namespace
