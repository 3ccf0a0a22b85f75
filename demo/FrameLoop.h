#pragma once
// The frame loop, apart from what it drives, so that its rules (draw only when
// the row moved, end on the quit poll or once a frame at the end row or later
// has been drawn) can be tested on an injected clock without a window or music.
#include <functional>

// The loop ends on the turn after the first frame whose row reaches this.
const double kEndRow = 3061.0;

struct FrameLoopHooks {
    std::function<bool()> keepRunning;                   // false ends the loop (Escape, close)
    std::function<void()> updateAudio;                   // once per turn
    std::function<double()> readRow;                     // the music row now
    std::function<double()> readTime;                    // the frame time, once per drawn frame
    std::function<void(double row, double t)> drawFrame; // begin, clear, layers, end, present
    std::function<void()> wait;                          // a waiting turn: yield briefly
    // The loop ends on the turn after the first frame whose row reaches this:
    // row 3061, or the music's last row when the music is shorter (its row
    // stops there for good, and waiting for 3061 would hang).
    double endRow = kEndRow;
};

struct FrameLoopResult {
    long drawnFrames = 0;
    long waitingTurns = 0;
    double lastRow = 0.0;
};

FrameLoopResult RunFrameLoop(const FrameLoopHooks& hooks);

// One turn of the same loop, for hosts that must get control back between
// turns (the browser calls it once per display frame). progress carries the
// previous row (lastRow) and the counts from turn to turn and starts as
// FrameLoopResult{}. False once the loop has ended; no hook is called then
// except keepRunning.
bool StepFrameLoop(const FrameLoopHooks& hooks, FrameLoopResult& progress);
