#pragma once
// Draws the demo's frames for demo-render and reads them back: the frame at a
// row, drawn with the row's music time as its frame time, and the tunnels'
// ring phase, which runs from one frame to the next, warmed up or moved on
// without drawing so that a frame does not depend on which others were drawn.
//
// Draws into the session's bound target; the session must outlive the
// capture. Main thread, GL context current. The pixels Frame returns are
// owned by the capture and valid until the next call to Frame.
#include "Resources.h"
#include "Session.h"

#include <cstdint>
#include <vector>

class Capture {
  public:
    // The window is factor times the size of the frames (supersampling).
    Capture(DemoSession& session, int width, int height, int factor);

    // Draws the frame at row with the music time as frame time, into the
    // bound target, and reads it back (bottom row first).
    const std::vector<uint8_t>& Frame(double row);

    // Sets the tunnels' ring phase as if the frame one step before row had
    // been drawn: every variant as if it had been called there.
    void WarmUp(double row, double stepRows);

    // Moves the ring phase on as drawing the frame at row would, without
    // drawing: the one tunnel the frame shows, if any, takes the phase that
    // follows its move (the same choice as the frame's tunnel layer makes).
    void Skip(double row);

  private:
    // Each output pixel is the rounded mean of its factor x factor block.
    void Downscale();

    DemoSession& mSession;
    DemoResources& mResources;
    int mWidth;
    int mHeight;
    int mFactor;
    std::vector<uint8_t> mPixels;
    std::vector<uint8_t> mDrawn; // the supersampled frame, when mFactor > 1
};
