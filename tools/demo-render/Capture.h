#pragma once
// Draws the demo's frames for demo-render through the demo's player and reads
// them back: the frame at a row, drawn with the row's music time as its frame
// time; the player's frame-to-frame state is warmed up or moved on without
// drawing, so that a frame does not depend on which others were drawn.
//
// Draws into the session's bound target; the session must outlive the
// capture. Main thread, GL context current. The pixels Frame returns are
// owned by the capture and valid until the next call to Frame.
#include "Player.h"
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

    // The next frame drawn at row is the one a run drawing every stepRows
    // draws there.
    void WarmUp(double row, double stepRows) { mPlayer.Jump(row, stepRows); }

    // Moves the frame-to-frame state on as drawing the frame at row would,
    // without drawing.
    void Skip(double row) { mPlayer.Skip(row); }

  private:
    // Each output pixel is the rounded mean of its factor x factor block.
    void Downscale();

    DemoPlayer mPlayer;
    int mWidth;
    int mHeight;
    int mFactor;
    std::vector<uint8_t> mPixels;
    std::vector<uint8_t> mDrawn; // the supersampled frame, when mFactor > 1
};
