/*
 * Draws the edit mode's timeline strip: waveform columns, beat and bar ticks and named markers,
 * then the range, the loop and the playhead. The waveform and grid are vertex lists, rebuilt only
 * when the peaks or the box's size change. Together with the markers they are rendered into an
 * offscreen texture (RebuildLayer), which Draw copies to the window each frame; if that
 * framebuffer cannot be made, Draw falls back to DrawStill. The range, loop and playhead move, so
 * they are drawn on top after the copy. RowAtStripX and StripXAtRow convert between strip pixels
 * and rows.
 */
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

void Box(float left, float top, float right, float bottom) {
    glBegin(GL_QUADS);
    glVertex2f(left, top);
    glVertex2f(right, top);
    glVertex2f(right, bottom);
    glVertex2f(left, bottom);
    glEnd();
}

// points holds x,y pairs, two pairs for each segment.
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
    // A zero-width strip would divide by zero, so every x then reads as row 0.
    if (width <= 0) {
        return 0.0;
    }
    // x is relative to the strip's left edge and clamped to 0..kEndRow, so a pointer dragged past
    // the strip pins to an end. On a 1000-pixel strip, x 250 is a quarter of kEndRow.
    return std::clamp(x / width * kEndRow, 0.0, kEndRow);
}

double StripXAtRow(double row, int width) {
    // This is the inverse of RowAtStripX, but unclamped: rows past kEndRow land beyond the strip.
    return row / kEndRow * width;
}

TimelineStrip::~TimelineStrip() {
    ReleaseLayer();
}

void TimelineStrip::SetPeaks(const WaveformPeaks* peaks) {
    // Only the pointer is kept and it is read again at the next RebuildWave, so the peaks must
    // stay alive until then. Both caches go stale, so the next Draw shows the new peaks.
    mPeaks = peaks;
    mWaveStale = true;
    mLayerStale = true;
}

// The waveform and the grid change only with the box: built once, relative
// to its top-left corner.
void TimelineStrip::RebuildWave(const PixelBox& box) {
    mWaveBox = box;
    mWaveStale = false;
    const float top = 0.0f;
    const float bottom = static_cast<float>(box.height);
    const float middle = (top + bottom) * 0.5f;
    // This leaves two pixels of margin above and below. Since y grows downward, a positive peak
    // lies above middle.
    const float half = (bottom - top) * 0.5f - 2.0f;
    mWave.clear();
    if (mPeaks) {
        PeaksToColumns(*mPeaks, box.width, &mLow, &mHigh);
        for (size_t c = 0; c < mLow.size(); ++c) {
            const float x = static_cast<float>(c) + 0.5f;
            const float high = middle - half * static_cast<float>(mHigh[c]) / 32768.0f;
            // At least a pixel, so that silence still reads as a line.
            const float low = std::max(high + 1.0f, middle - half * mLow[c] / 32768.0f);
            mWave.insert(mWave.end(), {x, high, x, low});
        }
    }
    mBeats.clear();
    mBars.clear();
    // This is the spacing of beats in pixels, width * kRowsPerBeat / kEndRow. When it is under
    // kMinBeatSpacingPx, only bar lines are kept.
    const float beatPx = static_cast<float>(StripXAtRow(kRowsPerBeat, box.width));
    // The <= bound also gives a line at kEndRow itself when it falls on a beat.
    for (int row = 0; row <= static_cast<int>(kEndRow); row += kRowsPerBeat) {
        const float x = std::floor(static_cast<float>(StripXAtRow(row, box.width))) + 0.5f;
        if (row % kRowsPerBar == 0) {
            mBars.insert(mBars.end(), {x, top, x, bottom});
        } else if (beatPx >= kMinBeatSpacingPx) {
            // Beat ticks cover the bottom fifth of the height, while bars run the full height.
            mBeats.insert(mBeats.end(), {x, bottom - (bottom - top) * 0.2f, x, bottom});
        }
    }
}

void TimelineStrip::DrawStill(int x, int y, int width, int height, int targetWidth,
                              int targetHeight, const std::vector<StripMarker>& markers,
                              const HudText& hud, float textScale) {
    // Everything is drawn relative to (x, y): the layer passes 0, 0 and the box's own size, while
    // the fallback passes the box's place in the window.
    SetPixelDrawing(targetWidth, targetHeight);
    glTranslatef(static_cast<float>(x), static_cast<float>(y), 0.0f);
    glColor4f(0.05f, 0.06f, 0.08f, 1.0f);
    Box(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height));
    glColor4f(0.45f, 0.7f, 0.95f, 0.9f);
    Lines(mWave);
    glColor4f(1.0f, 1.0f, 1.0f, 0.18f);
    Lines(mBeats);
    glColor4f(1.0f, 1.0f, 1.0f, 0.35f);
    Lines(mBars);
    // Marker lines are built on each call, not cached with the wave.
    std::vector<float> markerLines;
    for (const StripMarker& marker : markers) {
        const float at = std::floor(static_cast<float>(StripXAtRow(marker.row, width))) + 0.5f;
        markerLines.insert(markerLines.end(), {at, 0.0f, at, static_cast<float>(height)});
    }
    glColor4f(1.0f, 0.85f, 0.2f, 0.9f);
    Lines(markerLines);
    if (hud.Ok()) {
        const int inset = std::max(2, hud.LineHeight(textScale) / 6);
        for (const StripMarker& marker : markers) {
            // Each name goes just right of its line, inset from the top, placed from x and y
            // directly.
            hud.Draw({marker.name},
                     x + static_cast<int>(StripXAtRow(marker.row, width)) + inset + 1, y + inset,
                     textScale, 1.0f, 0.85f, 0.2f, targetWidth, targetHeight);
        }
    }
}

void TimelineStrip::ReleaseLayer() {
    // The ids are copied and then zeroed, so a second call (such as the destructor's after a
    // failed rebuild) does nothing.
    if (mLayerFramebuffer != 0) {
        GLuint framebuffer = mLayerFramebuffer;
        glDeleteFramebuffersEXT(1, &framebuffer);
    }
    if (mLayerTexture != 0) {
        GLuint texture = mLayerTexture;
        glDeleteTextures(1, &texture);
    }
    mLayerFramebuffer = 0;
    mLayerTexture = 0;
}

bool TimelineStrip::RebuildLayer(const PixelBox& box, const std::vector<StripMarker>& markers,
                                 const HudText& hud, float textScale) {
    // The texture and framebuffer are made again only when missing or resized; otherwise the
    // existing ones are drawn over.
    if (mLayerTexture == 0 || box.width != mLayerBox.width || box.height != mLayerBox.height) {
        ReleaseLayer();
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, box.width, box.height, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, nullptr);
        // Nearest filtering suits the copy, which maps one texel to one pixel.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        GLuint framebuffer = 0;
        glGenFramebuffersEXT(1, &framebuffer);
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
        glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D,
                                  texture, 0);
        mLayerTexture = texture;
        mLayerFramebuffer = framebuffer;
        if (glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) != GL_FRAMEBUFFER_COMPLETE_EXT) {
            glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
            // An incomplete framebuffer is deleted and false returned. Draw then sets
            // mLayerFailed, never tries again, and draws directly each frame.
            ReleaseLayer();
            return false;
        }
    }
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, mLayerFramebuffer);
    // A scissor left on by window drawing would otherwise clip the offscreen pass.
    glDisable(GL_SCISSOR_TEST);
    DrawStill(0, 0, box.width, box.height, box.width, box.height, markers, hud, textScale);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    // The box and markers drawn are kept so that Draw can tell when the layer is out of date.
    mLayerBox = box;
    mLayerMarkers = markers;
    mLayerStale = false;
    return true;
}

void TimelineStrip::Draw(const PixelBox& box, int windowWidth, int windowHeight,
                         const StripState& state, const HudText& hud, float textScale) {
    if (box.width <= 0 || box.height <= 0) {
        return;
    }
    // The wave is rebuilt only when the size changes: it is relative to the box, so moving the box
    // needs no rebuild.
    if (mWaveStale || box.width != mWaveBox.width || box.height != mWaveBox.height) {
        RebuildWave(box);
        mLayerStale = true;
    }
    // Markers are compared by row and name, so an equal list in a new vector does not redraw the
    // layer.
    bool markersChanged = state.markers.size() != mLayerMarkers.size();
    for (size_t i = 0; !markersChanged && i < state.markers.size(); ++i) {
        markersChanged = state.markers[i].row != mLayerMarkers[i].row ||
                         state.markers[i].name != mLayerMarkers[i].name;
    }
    const bool layerWanted = !mLayerFailed;
    if (layerWanted && (mLayerStale || markersChanged || box.width != mLayerBox.width ||
                        box.height != mLayerBox.height)) {
        mLayerFailed = !RebuildLayer(box, state.markers, hud, textScale);
    }
    if (mLayerTexture != 0 && !mLayerFailed) {
        SetPixelDrawing(windowWidth, windowHeight);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, mLayerTexture);
        // GL_REPLACE with blending off copies the layer as it is, and blending is switched back on
        // after.
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        glDisable(GL_BLEND);
        const float left = static_cast<float>(box.x);
        const float top = static_cast<float>(box.y);
        const float right = left + static_cast<float>(box.width);
        const float bottom = top + static_cast<float>(box.height);
        // The texture's first row is the top of the strip as drawn (the
        // pixel projection puts y 0 at the target's top, its last GL row).
        glBegin(GL_QUADS);
        glTexCoord2f(0.0f, 1.0f);
        glVertex2f(left, top);
        glTexCoord2f(1.0f, 1.0f);
        glVertex2f(right, top);
        glTexCoord2f(1.0f, 0.0f);
        glVertex2f(right, bottom);
        glTexCoord2f(0.0f, 0.0f);
        glVertex2f(left, bottom);
        glEnd();
        glDisable(GL_TEXTURE_2D);
        glEnable(GL_BLEND);
    } else {
        DrawStill(box.x, box.y, box.width, box.height, windowWidth, windowHeight, state.markers,
                  hud, textScale);
    }
    SetPixelDrawing(windowWidth, windowHeight);
    const float left = static_cast<float>(box.x);
    const float top = static_cast<float>(box.y);
    const float bottom = static_cast<float>(box.y + box.height);
    const auto xAt = [&](double row) {
        return left + static_cast<float>(StripXAtRow(row, box.width));
    };
    // The range and the loop over it: blue while only set, green once looped.
    if (state.rangeStart >= 0.0 && state.rangeEnd > state.rangeStart) {
        // Only a range with rangeStart >= 0 and a positive length is drawn. The max keeps it, like
        // the loop below, at least a pixel wide when both ends fall on one pixel.
        glColor4f(0.25f, 0.45f, 1.0f, 0.35f);
        Box(xAt(state.rangeStart), top, std::max(xAt(state.rangeEnd), xAt(state.rangeStart) + 1),
            bottom);
    }
    if (state.looping) {
        glColor4f(0.2f, 0.9f, 0.3f, 0.3f);
        Box(xAt(state.loopStart), top, std::max(xAt(state.loopEnd), xAt(state.loopStart) + 1),
            bottom);
    }
    // The playhead, two pixels wide, over everything.
    const float x = std::floor(xAt(state.row));
    glColor4f(1.0f, 0.2f, 0.2f, 1.0f);
    Box(x - 1.0f, top, x + 1.0f, bottom);
}
