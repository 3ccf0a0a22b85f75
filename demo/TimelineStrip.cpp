#include "TimelineStrip.h"

#include "FrameLoop.h"
#include "HudText.h"
#include "StatusText.h"
#include "Waveform.h"

#include "GL.h"

#include <algorithm>
#include <cmath>

namespace {

// Beat ticks closer than this would grey the strip out: bars alone then.
const float kMinBeatSpacingPx = 4.0f;

void PixelState(int windowWidth, int windowHeight) {
    glUseProgram(0);
    glViewport(0, 0, windowWidth, windowHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, windowWidth, windowHeight, 0.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LINE_SMOOTH);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glLineWidth(1.0f);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void Box(float left, float top, float right, float bottom) {
    glBegin(GL_QUADS);
    glVertex2f(left, top);
    glVertex2f(right, top);
    glVertex2f(right, bottom);
    glVertex2f(left, bottom);
    glEnd();
}

void Lines(const std::vector<float>& points) {
    if (points.empty()) {
        return;
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, points.data());
    glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(points.size() / 2));
    glDisableClientState(GL_VERTEX_ARRAY);
}

} // namespace

double RowAtStripX(double x, int width) {
    if (width <= 0) {
        return 0.0;
    }
    return std::clamp(x / width * kEndRow, 0.0, kEndRow);
}

double StripXAtRow(double row, int width) {
    return row / kEndRow * width;
}

void TimelineStrip::SetPeaks(const WaveformPeaks* peaks) {
    mPeaks = peaks;
    mWaveStale = true;
}

// The waveform and the grid change only with the box: built once, drawn
// from the same arrays every frame.
void TimelineStrip::RebuildWave(const PixelBox& box) {
    mWaveBox = box;
    mWaveStale = false;
    const float left = static_cast<float>(box.x);
    const float top = static_cast<float>(box.y);
    const float bottom = static_cast<float>(box.y + box.height);
    const float middle = (top + bottom) * 0.5f;
    const float half = (bottom - top) * 0.5f - 2.0f;
    mWave.clear();
    if (mPeaks) {
        PeaksToColumns(*mPeaks, box.width, &mLow, &mHigh);
        for (size_t c = 0; c < mLow.size(); ++c) {
            const float x = left + static_cast<float>(c) + 0.5f;
            const float high = middle - half * static_cast<float>(mHigh[c]) / 32768.0f;
            // At least a pixel, so that silence still reads as a line.
            const float low = std::max(high + 1.0f, middle - half * mLow[c] / 32768.0f);
            mWave.insert(mWave.end(), {x, high, x, low});
        }
    }
    mBeats.clear();
    mBars.clear();
    const float beatPx = static_cast<float>(StripXAtRow(kRowsPerBeat, box.width));
    for (int row = 0; row <= static_cast<int>(kEndRow); row += kRowsPerBeat) {
        const float x = std::floor(left + static_cast<float>(StripXAtRow(row, box.width))) + 0.5f;
        if (row % kRowsPerBar == 0) {
            mBars.insert(mBars.end(), {x, top, x, bottom});
        } else if (beatPx >= kMinBeatSpacingPx) {
            mBeats.insert(mBeats.end(), {x, bottom - (bottom - top) * 0.2f, x, bottom});
        }
    }
}

void TimelineStrip::Draw(const PixelBox& box, int windowWidth, int windowHeight,
                         const StripState& state, const HudText& hud, float textScale) {
    if (box.width <= 0 || box.height <= 0) {
        return;
    }
    if (mWaveStale || box.x != mWaveBox.x || box.y != mWaveBox.y || box.width != mWaveBox.width ||
        box.height != mWaveBox.height) {
        RebuildWave(box);
    }
    PixelState(windowWidth, windowHeight);
    const float left = static_cast<float>(box.x);
    const float top = static_cast<float>(box.y);
    const float bottom = static_cast<float>(box.y + box.height);
    const auto xAt = [&](double row) {
        return left + static_cast<float>(StripXAtRow(row, box.width));
    };
    glColor4f(0.05f, 0.06f, 0.08f, 1.0f);
    Box(left, top, left + box.width, bottom);
    // The range under the loop: blue while only set, green once looped.
    if (state.rangeStart >= 0.0 && state.rangeEnd > state.rangeStart) {
        glColor4f(0.25f, 0.45f, 1.0f, 0.35f);
        Box(xAt(state.rangeStart), top, std::max(xAt(state.rangeEnd), xAt(state.rangeStart) + 1),
            bottom);
    }
    if (state.looping) {
        glColor4f(0.2f, 0.9f, 0.3f, 0.3f);
        Box(xAt(state.loopStart), top, std::max(xAt(state.loopEnd), xAt(state.loopStart) + 1),
            bottom);
    }
    glColor4f(0.45f, 0.7f, 0.95f, 0.9f);
    Lines(mWave);
    glColor4f(1.0f, 1.0f, 1.0f, 0.18f);
    Lines(mBeats);
    glColor4f(1.0f, 1.0f, 1.0f, 0.35f);
    Lines(mBars);
    std::vector<float> markerLines;
    for (const StripMarker& marker : state.markers) {
        const float x = std::floor(xAt(marker.row)) + 0.5f;
        markerLines.insert(markerLines.end(), {x, top, x, bottom});
    }
    glColor4f(1.0f, 0.85f, 0.2f, 0.9f);
    Lines(markerLines);
    if (hud.Ok()) {
        const int inset = std::max(2, hud.LineHeight(textScale) / 6);
        for (const StripMarker& marker : state.markers) {
            hud.Draw({marker.name}, static_cast<int>(xAt(marker.row)) + inset + 1, box.y + inset,
                     textScale, 1.0f, 0.85f, 0.2f, windowWidth, windowHeight);
        }
        PixelState(windowWidth, windowHeight);
    }
    // The playhead, two pixels wide, over everything.
    const float x = std::floor(xAt(state.row));
    glColor4f(1.0f, 0.2f, 0.2f, 1.0f);
    Box(x - 1.0f, top, x + 1.0f, bottom);
}
