#include "FramePlan.h"

namespace {

bool TunnelShown(const FrameValues& v) {
    return v.tunnelTexture >= 0 && v.tunnelTexture <= 2 && v.tunnelVariation >= 0 &&
           v.tunnelVariation <= 2;
}

bool BackgroundShown(const FrameValues& v) {
    return v.backgroundMode == 1 || v.backgroundMode == 2;
}

bool PageShown(const FrameValues& v) {
    return v.overlayIndex >= 0 && v.overlayIndex <= 24;
}

bool BackdropShown(const FrameValues& v) {
    return v.overlayIndex >= 5 && v.overlayIndex <= 12;
}

LayerDrawing Blended(bool shown) {
    return shown ? LAYER_BLENDED : LAYER_SKIPPED;
}

void PlanEffects(const FrameValues& v, FramePlan* plan) {
    plan->blur = Blended(v.blur > 0.0f);
    plan->distort = Blended(v.distort > 0.0f);
    plan->split = Blended(v.split > 0.0f);
}

// Painting the frame from its last layer back: once an opaque full-screen
// layer has been met, nothing under it can be seen.
class cCover {
  public:
    bool Covered() const { return mCovered; }

    // A layer that never hides anything: drawn unless covered.
    LayerDrawing Translucent(bool shown) const {
        return shown && !mCovered ? LAYER_BLENDED : LAYER_SKIPPED;
    }

    // A full-screen layer at colour alpha `alpha`: nothing at alpha 0 or
    // less, opaque (and covering what lies under it) at 1 or more when its
    // image is opaque too.
    LayerDrawing FullScreen(bool shown, float alpha, bool imageOpaque) {
        if (!shown || mCovered || alpha <= 0.0f) {
            return LAYER_SKIPPED;
        }
        if (alpha >= 1.0f && imageOpaque) {
            mCovered = true;
            return LAYER_OPAQUE;
        }
        return LAYER_BLENDED;
    }

  private:
    bool mCovered = false;
};

} // namespace

FramePlan PlanVisibleLayers(const FrameValues& v, const FrameOpacity& opacity) {
    FramePlan plan;
    PlanEffects(v, &plan);
    cCover cover;
    plan.blackFade = cover.FullScreen(true, v.blackFade, true);
    plan.vignette = cover.Translucent(true);
    plan.whiteFade = cover.FullScreen(true, v.whiteFade, true);
    // The noise writes its strength times a grain-dependent factor below 1
    // as its alpha: never opaque.
    plan.noise = cover.FullScreen(true, v.noise, false);
    plan.buildings = cover.FullScreen(v.buildings, 1.0f, opacity.buildings);
    plan.page = cover.FullScreen(PageShown(v), v.overlayAlpha, opacity.page);
    plan.backdrop = cover.FullScreen(BackdropShown(v), v.overlayAlpha, opacity.backdrop);
    plan.logo = cover.Translucent(v.logoAlpha > 0.0f);
    plan.wobble = cover.Translucent(v.wobble);
    plan.letters = cover.Translucent(v.letters);
    plan.hat = cover.Translucent(v.hat);
    plan.background = cover.FullScreen(BackgroundShown(v), 1.0f, opacity.background);
    plan.tunnel = cover.Translucent(TunnelShown(v));
    return plan;
}

FramePlan PlanEveryLayer(const FrameValues& v) {
    FramePlan plan;
    plan.tunnel = Blended(TunnelShown(v));
    plan.background = Blended(BackgroundShown(v));
    plan.hat = Blended(v.hat);
    plan.letters = Blended(v.letters);
    plan.wobble = Blended(v.wobble);
    plan.logo = Blended(v.logoAlpha > 0.0f);
    plan.backdrop = Blended(BackdropShown(v));
    plan.page = Blended(PageShown(v));
    plan.buildings = Blended(v.buildings);
    plan.noise = LAYER_BLENDED;
    plan.whiteFade = LAYER_BLENDED;
    plan.vignette = LAYER_BLENDED;
    plan.blackFade = LAYER_BLENDED;
    PlanEffects(v, &plan);
    return plan;
}

int CountDrawnLayers(const FramePlan& p) {
    const LayerDrawing all[] = {p.tunnel,    p.background, p.hat,       p.letters,
                                p.wobble,    p.logo,       p.backdrop,  p.page,
                                p.buildings, p.noise,      p.whiteFade, p.vignette,
                                p.blackFade, p.blur,       p.distort,   p.split};
    int count = 0;
    for (LayerDrawing d : all) {
        count += d != LAYER_SKIPPED;
    }
    return count;
}
