/*
 * Turns press, move, release and wheel events on the timeline strip into StripAction values
 * through a small state machine. Press starts a gesture from IDLE, Move carries it on, and Release
 * ends it and always returns to IDLE. The strip box is kept from Press, so later events map x to
 * rows through that box even once the pointer leaves it.
 */
#include "StripMouse.h"

#include "BeatGrid.h"
#include "TimelineStrip.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>

namespace {

StripAction Action(StripAction::Kind kind, double row) {
    StripAction action;
    action.kind = kind;
    action.row = row;
    return action;
}

} // namespace

StripAction StripMouse::Press(const PixelBox& strip, double x, double y, int mods) {
    // A press while a gesture runs is ignored, and so is a press outside the strip.
    if (mMode != IDLE || !strip.Contains(x, y)) {
        return StripAction();
    }
    mStrip = strip;
    mPressX = x;
    mPressY = y;
    mShift = (mods & GLFW_MOD_SHIFT) != 0;
    if (mods & GLFW_MOD_CONTROL) {
        mMode = RANGING;
        mAnchorRow = NearestBeat(RowAtStripX(x - strip.x, strip.width));
        // Ctrl anchors a range at the beat nearest the press and reports it at once as an empty
        // range there.
        return Range(StripAction::RANGE, x);
    }
    mMode = PRESSED;
    return StripAction();
}

StripAction StripMouse::Move(double x, double y) {
    const double row = RowAtStripX(x - mStrip.x, mStrip.width);
    switch (mMode) {
    case PRESSED:
        // Only the distance from the press counts. The first move 3 pixels or more away starts the
        // scrub at the current row.
        if (std::hypot(x - mPressX, y - mPressY) < kDragPixels) {
            return StripAction();
        }
        mMode = SCRUBBING;
        return Action(StripAction::SCRUB_BEGIN, row);
    case SCRUBBING:
        return Action(StripAction::SCRUB, row);
    case RANGING:
        return Range(StripAction::RANGE, x);
    case IDLE:
        break;
    }
    return StripAction();
}

StripAction StripMouse::Release(double x, double y) {
    (void)y;
    const Mode mode = mMode;
    // The mode is cleared before the switch, so every path, IDLE included, leaves the mouse ready
    // for the next press.
    mMode = IDLE;
    const double row = RowAtStripX(x - mStrip.x, mStrip.width);
    switch (mode) {
    case PRESSED: {
        // Where it was pressed: a click that shook by a pixel lands the same.
        const double pressed = RowAtStripX(mPressX - mStrip.x, mStrip.width);
        StripAction action = Action(StripAction::SEEK, mShift ? pressed : NearestBeat(pressed));
        action.exact = mShift;
        return action;
    }
    case SCRUBBING:
        return Action(StripAction::SCRUB_END, row);
    case RANGING:
        return Range(StripAction::RANGE_DONE, x);
    case IDLE:
        break;
    }
    return StripAction();
}

StripAction StripMouse::Scroll(const PixelBox& strip, double x, double y, double notches) {
    if (mMode != IDLE || !strip.Contains(x, y) || notches == 0.0) {
        return StripAction();
    }
    // Wheel steps leave row unused.
    return Action(notches > 0.0 ? StripAction::BEAT_ON : StripAction::BEAT_BACK, 0.0);
}

StripAction StripMouse::Range(StripAction::Kind kind, double x) const {
    const double row = NearestBeat(RowAtStripX(x - mStrip.x, mStrip.width));
    // min and max order the ends, so a drag left of the anchor works: anchor 64 and the pointer's
    // nearest beat 40 give row 40 and rangeEnd 64.
    StripAction action = Action(kind, std::min(mAnchorRow, row));
    action.rangeEnd = std::max(mAnchorRow, row);
    return action;
}
