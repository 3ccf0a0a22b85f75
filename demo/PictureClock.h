#pragma once
// The edit mode's clock for slow motion: below speed 1 the picture runs
// from a clock of its own, speed x the seconds elapsed x 23.2 rows, while
// the music is held (muted; see EditMode.cpp). It is an anchor (a row and
// the time it was read) and a speed, so that a row read at any moment is
// exact, whatever the frame rate. Times are the caller's seconds (the
// window's clock). Pure arithmetic, main thread.
#include <string>

class PictureClock {
  public:
    static constexpr double kSlowestSpeed = 1.0 / 8.0;

    // The row at nowSec.
    double Row(double nowSec) const;
    // Moves to row at nowSec (a seek).
    void Set(double row, double nowSec);
    // Runs or holds from nowSec on (pause), keeping the row.
    void SetRunning(bool running, double nowSec);
    // The speed from nowSec on, keeping the row; clamped to 1/8 .. 1.
    void SetSpeed(double speed, double nowSec);
    double Speed() const { return mSpeed; }

  private:
    double mAnchorRow = 0.0;
    double mAnchorSec = 0.0;
    double mSpeed = 1.0;
    bool mRunning = true;
};

// Half (slower) or twice (faster) the speed, within 1/8 .. 1.
double SlowerSpeed(double speed);
double FasterSpeed(double speed);
// "1", "1/2", "1/4", "1/8".
std::string SpeedName(double speed);
