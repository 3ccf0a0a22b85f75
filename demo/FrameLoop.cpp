#include "FrameLoop.h"

FrameLoopResult RunFrameLoop(const FrameLoopHooks& hooks) {
    FrameLoopResult result;
    double previousRow = 0.0;
    for (;;) {
        // The quit poll comes first, even on the turn that ends for the row.
        const bool keepRunning = hooks.keepRunning();
        if (!keepRunning || !(previousRow < hooks.endRow)) {
            break;
        }
        hooks.updateAudio();
        const double row = hooks.readRow();
        if (row == previousRow) {
            previousRow = row;
            ++result.waitingTurns;
            hooks.wait();
            continue;
        }
        previousRow = row;
        const double t = hooks.readTime();
        hooks.drawFrame(row, t);
        ++result.drawnFrames;
    }
    result.lastRow = previousRow;
    return result;
}
