/*
 * Keeps the slow-motion row as an anchor plus a speed; SetRunning and SetSpeed first re-anchor at
 * the current row, so neither change makes the row jump.
 */
#include "PictureClock.h"

#include "MusicClock.h"

#include <algorithm>
#include <cmath>

double PictureClock::Row(double nowSec) const {
    if (!mRunning) {
        return mAnchorRow;
    }
    // At speed 1/2, two seconds past the anchor adds 0.5 x 2 x 23.2 = 23.2 rows; a time before the
    // anchor adds nothing.
    return mAnchorRow + mSpeed * std::max(0.0, nowSec - mAnchorSec) * kRowsPerSecond;
}

void PictureClock::Set(double row, double nowSec) {
    mAnchorRow = row;
    mAnchorSec = nowSec;
}

void PictureClock::SetRunning(bool running, double nowSec) {
    Set(Row(nowSec), nowSec);
    mRunning = running;
}

void PictureClock::SetSpeed(double speed, double nowSec) {
    Set(Row(nowSec), nowSec);
    mSpeed = std::clamp(speed, kSlowestSpeed, 1.0);
}

double SlowerSpeed(double speed) {
    return std::max(PictureClock::kSlowestSpeed, speed * 0.5);
}

double FasterSpeed(double speed) {
    return std::min(1.0, speed * 2.0);
}

std::string SpeedName(double speed) {
    if (speed >= 1.0) {
        return "1";
    }
    return "1/" + std::to_string(static_cast<int>(std::lround(1.0 / speed)));
}
