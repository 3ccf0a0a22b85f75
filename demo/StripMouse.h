#pragma once
// The mouse on the edit mode's timeline strip, turned into transport
// actions. Gestures only, no GL, no audio, so that each one can be tested:
//   click (press and release without moving)  -> SEEK to the nearest beat,
//                                                or the exact row with Shift
//   drag                                        -> SCRUB_BEGIN, SCRUB at every
//                                                move, SCRUB_END at release
//   Ctrl+drag                                   -> RANGE (snapped to beats) at
//                                                every move, RANGE_DONE at release
//   wheel over the strip                        -> BEAT_ON (away from the
//                                                user) or BEAT_BACK, a notch each
// A gesture starts only with the left button pressed inside the strip; it
// then follows the pointer anywhere until the release. Main thread.
#include "EditLayout.h"

struct StripAction {
    enum Kind { NONE, SEEK, SCRUB_BEGIN, SCRUB, SCRUB_END, RANGE, RANGE_DONE, BEAT_ON, BEAT_BACK };
    Kind kind = NONE;
    // SEEK and the scrubs: where to; RANGE: from row to rangeEnd.
    double row = 0.0;
    double rangeEnd = 0.0;
    // SEEK: true for the exact row (Shift), false for the nearest beat.
    bool exact = false;
};

class StripMouse {
  public:
    // Pointers moving less than this between press and release click.
    static constexpr double kDragPixels = 3.0;

    // mods: GLFW_MOD_* bits.
    StripAction Press(const PixelBox& strip, double x, double y, int mods);
    StripAction Move(double x, double y);
    StripAction Release(double x, double y);
    StripAction Scroll(const PixelBox& strip, double x, double y, double notches);

    bool Busy() const { return mMode != IDLE; }
    // Drops a gesture half done (the strip was hidden).
    void Cancel() { mMode = IDLE; }

  private:
    enum Mode { IDLE, PRESSED, SCRUBBING, RANGING };
    StripAction Range(StripAction::Kind kind, double x) const;

    Mode mMode = IDLE;
    PixelBox mStrip;
    double mPressX = 0.0;
    double mPressY = 0.0;
    bool mShift = false;
    double mAnchorRow = 0.0;
};
