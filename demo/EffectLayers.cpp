// The renderer's full-screen effects as layers over the finished frame. Each
// takes a copy of the frame and draws over it without blending or the depth
// test, with the fixed-function pipeline and an opaque white colour unless
// it says otherwise; the effects set texturing and the matrices themselves.
#include "Layers.h"

#include "GL.h"
#include "Renderer.h"
#include "Singleton.h"

#include <algorithm>
#include <cmath>

using tzm::cRenderer;
using tzm::cVector2;
using tzm::tSingleton;

namespace {

// The distortion's rows move by at most about a quarter of amount.x squared
// times the sine of its phase, in window pixels: amount.x for 48 canvas
// pixels at strength 1.
const double kDistortPixels = 48.0;
const double kDistortReach = 0.23;

void EffectState() {
    glUseProgram(0);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}

cRenderer* Renderer() {
    return tSingleton<cRenderer>::GetSingleton();
}

} // namespace

void DrawBlurLayer(float strength, float zoom) {
    cRenderer* renderer = Renderer();
    EffectState();
    const int frame = renderer->CopyFrame(false);
    // The effect copies its source with the caller's colour (twice in its
    // first pass) and adds the result: a grey colour scales what it adds,
    // from nothing at 0 to the blurred frame itself at 1. Feedback 1 weighs
    // every zoomed layer by a half.
    const float s = std::min(strength, 1.0f);
    glColor4f(s, s, s, 1.0f);
    renderer->Post_FeedbackBlur(frame, 1.0f + std::max(zoom, 0.0f), 1.0f);
}

void DrawDistortLayer(float strength, double row) {
    cRenderer* renderer = Renderer();
    EffectState();
    const int frame = renderer->CopyFrame(false);
    // The effect's time sets both the wave's phase and (through the sine of
    // the same phase) its size: a phase near a quarter turn keeps the size
    // near its top, and a step of it at every row makes the wave jump.
    const double steps[7] = {0.0, 0.5, -0.35, 0.2, -0.55, 0.35, -0.15};
    const long whole = static_cast<long>(std::floor(row));
    const double phase = 1.5707963 + steps[((whole % 7) + 7) % 7];
    const double pixels = kDistortPixels * std::min(strength, 1.0f) * renderer->GetScaleFactor().x;
    const double amount = std::sqrt(pixels / (kDistortReach * std::sin(phase)));
    renderer->Post_SignalDistort(frame, cVector2(static_cast<float>(amount), 0.0f),
                                 static_cast<float>(1000.0 * phase));
}

void DrawSplitLayer(float canvasPixels) {
    cRenderer* renderer = Renderer();
    EffectState();
    const int frame = renderer->CopyFrame(true);
    if (frame < 0) {
        return;
    }
    EffectState();
    // Half the distance each way, in whole window pixels.
    const float half = std::round(0.5f * canvasPixels * renderer->GetScaleFactor().x);
    renderer->Post_RGBSplit(frame, cVector2(2.0f * half, 0.0f));
}
