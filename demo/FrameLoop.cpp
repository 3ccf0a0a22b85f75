/*
 * Runs the demo's turns through injected hooks: StepFrameLoop does one turn on the progress it is
 * given, and RunFrameLoop repeats it from a fresh FrameLoopResult until it returns false.
 */
#include "FrameLoop.h"

bool StepFrameLoop(const FrameLoopHooks& hooks, FrameLoopResult& progress) {
    // The quit poll comes first, even on the turn that ends for the row.
    const bool keepRunning = hooks.keepRunning();
    if (!keepRunning || !(progress.lastRow < hooks.endRow)) {
        return false;
    }
    hooks.updateAudio();
    const double row = hooks.readRow();
    // An unchanged row draws nothing: the turn only counts as waiting and yields.
    if (row == progress.lastRow) {
        progress.lastRow = row;
        ++progress.waitingTurns;
        hooks.wait();
        return true;
    }
    progress.lastRow = row;
    const double t = hooks.readTime();
    hooks.drawFrame(row, t);
    ++progress.drawnFrames;
    return true;
}

FrameLoopResult RunFrameLoop(const FrameLoopHooks& hooks) {
    FrameLoopResult result;
    while (StepFrameLoop(hooks, result)) {
    }
    return result;
}
