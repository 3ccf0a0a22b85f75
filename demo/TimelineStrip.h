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
// What changes only with the box, the peaks or the markers (the
// background, the waveform, the grid, the markers and their names) is drawn
// once into a texture of the box's size, and each frame draws that texture,
// the loop, the range and the playhead: a few quads, whatever the width.
// Without a framebuffer for the texture, everything is drawn every frame.
//
// Owns that texture and its framebuffer (deleted with it: the GL context
// must be current then), the waveform's columns and the vertex arrays; the
// peaks and the font are the caller's. Main thread, GL context current.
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
    TimelineStrip() = default;
    ~TimelineStrip();
    TimelineStrip(const TimelineStrip&) = delete;
    TimelineStrip& operator=(const TimelineStrip&) = delete;

    // The peaks to draw from (null: none yet); kept by pointer, so they must
    // outlive the strip or be replaced first.
    void SetPeaks(const WaveformPeaks* peaks);

    // Draws into box (window pixels from the top-left) of a window of
    // windowWidth x windowHeight; names in hud at textScale.
    void Draw(const PixelBox& box, int windowWidth, int windowHeight, const StripState& state,
              const HudText& hud, float textScale);

  private:
    void RebuildWave(const PixelBox& box);
    // The still part, with the box's top-left corner at (x, y) of a target
    // of targetWidth x targetHeight.
    void DrawStill(int x, int y, int width, int height, int targetWidth, int targetHeight,
                   const std::vector<StripMarker>& markers, const HudText& hud, float textScale);
    bool RebuildLayer(const PixelBox& box, const std::vector<StripMarker>& markers,
                      const HudText& hud, float textScale);
    void ReleaseLayer();

    const WaveformPeaks* mPeaks = nullptr;
    bool mWaveStale = true;
    PixelBox mWaveBox;
    // The still part's texture, for mLayerBox and mLayerMarkers; 0 when none.
    unsigned int mLayerTexture = 0;
    unsigned int mLayerFramebuffer = 0;
    bool mLayerStale = true;
    bool mLayerFailed = false;
    PixelBox mLayerBox;
    std::vector<StripMarker> mLayerMarkers;
    // x, y pairs: the waveform's lines, and the grid's.
    std::vector<float> mWave;
    std::vector<float> mBeats;
    std::vector<float> mBars;
    std::vector<int16_t> mLow;
    std::vector<int16_t> mHigh;
};
