#pragma once
// The edit mode's timeline strip: the music's waveform (minimum and maximum
// per pixel column), bar lines and beat ticks, the section markers with
// their names, the loop and the range set for it, and the playhead, across
// a box of the window. x maps rows linearly, whatever the box's width: its
// left edge is row 0, its right edge kEndRow (RowAtStripX, StripXAtRow).
//
// Draw sets all the GL state it needs (program 0, full-window viewport,
// pixel projection, no depth test, culling or texture but the font's,
// alpha blending, client vertex arrays) and restores none of it, as
// HudText does; draw it after the frame, before Present.
//
// Owns the waveform's columns for the last width drawn (rebuilt when the
// width or the peaks change) and the vertex arrays it reuses from frame to
// frame; the peaks and the font are the caller's. Main thread, GL context
// current.
#include "EditLayout.h"

#include <cstdint>
#include <string>
#include <vector>

class HudText;
struct WaveformPeaks;

// The row at x pixels from the box's left edge (clamped to 0..kEndRow),
// and back.
double RowAtStripX(double x, int width);
double StripXAtRow(double row, int width);

struct StripMarker {
    double row;
    std::string name;
};

// What the strip shows, gathered by the caller once a frame.
struct StripState {
    double row = 0.0;
    bool looping = false;
    double loopStart = 0.0;
    double loopEnd = 0.0;
    // The range set with [ ] or a Ctrl+drag; -1 where not set.
    double rangeStart = -1.0;
    double rangeEnd = -1.0;
    std::vector<StripMarker> markers;
};

class TimelineStrip {
  public:
    // The peaks to draw from (null: none yet); kept by pointer, so they must
    // outlive the strip or be replaced first.
    void SetPeaks(const WaveformPeaks* peaks);

    // Draws into box (window pixels from the top-left) of a window of
    // windowWidth x windowHeight; names in hud at textScale.
    void Draw(const PixelBox& box, int windowWidth, int windowHeight, const StripState& state,
              const HudText& hud, float textScale);

  private:
    void RebuildWave(const PixelBox& box);

    const WaveformPeaks* mPeaks = nullptr;
    bool mWaveStale = true;
    PixelBox mWaveBox;
    // x, y pairs: the waveform's lines, and the grid's.
    std::vector<float> mWave;
    std::vector<float> mBeats;
    std::vector<float> mBars;
    std::vector<int16_t> mLow;
    std::vector<int16_t> mHigh;
};
