#pragma once
// The smoothing behind the music clock. The output reports what has been heard
// only in steps of its mixing period (OpenAL Soft: 1024 frames, ~23 ms), and
// its mixes can come late (the null output sleeps half a period between
// checks, and a busy machine adds more), so read directly the position would
// stand still for several display refreshes, then leap by a jittery amount.
// This clock runs on the monotonic clock at the nominal rate and stays under
// the reports:
//   - it stays at its start (0, or where a seek put it) until the output
//     reports the first sound heard from there;
//   - it never goes backwards;
//   - it is never more than kMaxLeadSec ahead of the latest report;
//   - it keeps a steady distance under the low edge of recent reports (relative
//     to the nominal line), and corrects that distance only when it leaves a
//     band, by slewing (at most 10 % faster, or slower down to a stop) rather
//     than jumping; inside the band it runs exactly at the nominal rate, so
//     the jitter of the reports does not show as drift;
//   - once the output has played everything, it runs up to the report and
//     stays there.
// A plain value type with no clock of its own: the caller passes the time, so
// the behaviour can be checked on made-up reports. One thread at a time.
#include <cstdint>

namespace audio {

class PlaybackClock {
  public:
    // Never further ahead of the output's report than this.
    static constexpr double kMaxLeadSec = 0.002;

    explicit PlaybackClock(double framesPerSecond);

    // Back to startFrames, as before the first report: a seek. The position
    // is startFrames at once, with nothing of the smoothing carried across the
    // jump; reports from then on count from there.
    void Reset(double startFrames = 0.0);

    // Takes a report and returns the position in frames. nowSec is the
    // monotonic clock (any origin, never decreasing between calls);
    // reportedFrames is what the output says has been heard; ended says the
    // output has played the whole stream, so the report is final.
    double Advance(double nowSec, double reportedFrames, bool ended);

    double Position() const { return mStart + mPosition; }

  private:
    // The lowest report relative to the nominal line, per slot of time, over
    // the last kSlots slots: a window that forgets, so that an output running
    // faster than the monotonic clock is followed. The edge is the second
    // lowest slot, so that one stall of the machine (reports tens of ms late
    // for a moment) does not hold the clock back for the whole window; the
    // lead limit alone deals with the moment itself.
    static const int kSlots = 16;
    double EdgeOffset() const;

    double mRate;
    bool mStarted = false;
    bool mCorrecting = true;
    double mLastSec = 0.0;
    // Where the latest Reset put the clock; mPosition counts from there.
    double mStart = 0.0;
    double mPosition = 0.0;
    int64_t mSlotIndex[kSlots];
    double mSlotLowest[kSlots];
};

} // namespace audio
