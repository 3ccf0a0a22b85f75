#include "PlaybackClock.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace audio {

namespace {

const double kSlotSec = 0.5;
// Where the clock sits under the lowest recent report. Reports on a busy
// machine come a few ms later than the lowest seen so far now and then; sitting
// this far under absorbs them without a correction (which would show as
// drift) or a stop at the lead limit. A few ms of extra delay are invisible
// against a music row of 43 ms.
const double kAimSec = 0.006;
// Corrections start when the clock comes closer than this to the lowest
// report, or falls further behind than kFarSec, and end at the aim.
const double kDangerSec = 0.001;
const double kFarSec = 0.016;
const double kAimToleranceSec = 0.0002;
// Corrections are spread over this time constant, at most this much faster
// than nominal, so that a 144 Hz poll sees its step differ from the wall-clock
// step by a fraction of a millisecond.
const double kSlewTimeSec = 0.25;
const double kMaxSpeedUp = 0.1;

} // namespace

PlaybackClock::PlaybackClock(double framesPerSecond) : mRate(framesPerSecond) {
    assert(framesPerSecond > 0.0 && "PlaybackClock: the rate must be positive.");
    Reset();
}

void PlaybackClock::Reset(double startFrames) {
    mStarted = false;
    mStart = startFrames;
    mCorrecting = true;
    mLastSec = 0.0;
    mPosition = 0.0;
    std::fill(mSlotIndex, mSlotIndex + kSlots, INT64_MIN);
    std::fill(mSlotLowest, mSlotLowest + kSlots, 0.0);
}

double PlaybackClock::EdgeOffset() const {
    const int64_t newest = *std::max_element(mSlotIndex, mSlotIndex + kSlots);
    double lowest = HUGE_VAL;
    double second = HUGE_VAL;
    for (int i = 0; i < kSlots; ++i) {
        if (mSlotIndex[i] <= newest - kSlots) {
            continue;
        }
        if (mSlotLowest[i] < lowest) {
            second = lowest;
            lowest = mSlotLowest[i];
        } else if (mSlotLowest[i] < second) {
            second = mSlotLowest[i];
        }
    }
    return second == HUGE_VAL ? lowest : second;
}

double PlaybackClock::Advance(double nowSec, double reportedFrames, bool ended) {
    if (!mStarted) {
        mStarted = true;
        mLastSec = nowSec;
    }
    // Everything below runs relative to the start, as from frame 0.
    reportedFrames -= mStart;
    // A clock that went backwards is treated as standing still.
    nowSec = std::max(nowSec, mLastSec);
    const double dt = nowSec - mLastSec;
    mLastSec = nowSec;

    const int64_t slot = static_cast<int64_t>(std::floor(nowSec / kSlotSec));
    const int index = static_cast<int>(((slot % kSlots) + kSlots) % kSlots);
    const double offset = reportedFrames - mRate * nowSec;
    if (mSlotIndex[index] != slot) {
        mSlotIndex[index] = slot;
        mSlotLowest[index] = offset;
    } else {
        mSlotLowest[index] = std::min(mSlotLowest[index], offset);
    }
    const double edge = mRate * nowSec + EdgeOffset();

    const double predicted = mPosition + dt * mRate;
    double next = predicted;
    if (ended) {
        // The report is final: run up to it at the nominal rate and stop.
        next = std::min(predicted, reportedFrames);
    } else {
        if (predicted > edge - kDangerSec * mRate || predicted < edge - kFarSec * mRate) {
            mCorrecting = true;
        }
        const double aim = edge - kAimSec * mRate;
        if (mCorrecting && std::fabs(predicted - aim) < kAimToleranceSec * mRate) {
            mCorrecting = false;
        }
        if (mCorrecting) {
            // A long gap between polls gets the whole correction at once,
            // within the speed limits.
            const double gain = std::min(1.0, dt / kSlewTimeSec);
            next += std::clamp((aim - predicted) * gain, -dt * mRate, dt * mRate * kMaxSpeedUp);
        }
        // Until the first sound is reported heard, the position stays at 0.
        const double ceiling = reportedFrames > 0.0 ? reportedFrames + kMaxLeadSec * mRate : 0.0;
        next = std::min(next, ceiling);
    }
    mPosition = std::max(mPosition, next);
    return mStart + mPosition;
}

} // namespace audio
