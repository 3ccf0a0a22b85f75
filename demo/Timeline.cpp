#include "Timeline.h"

#include "GL.h"
#include "Singleton.h"
#include "TextureManager.h"
#include "track.h"

using tzm::cTextureManager;
using tzm::tSingleton;

namespace {

float Value(const DemoResources& r, DemoTrack track, double row) {
    return sync_get_val(r.tracks[track], row);
}

bool IsOn(float value) {
    return WholeNumber(value) > 0;
}

// Read from the texture records on every frame rather than kept: a texture
// loaded again (edited on disk) brings its own flag.
FrameOpacity Opacity(const DemoResources& r, const FrameValues& v) {
    cTextureManager* textures = tSingleton<cTextureManager>::GetSingleton();
    FrameOpacity opacity;
    opacity.background = textures->GetTexture(r.images[IMAGE_BLURRED_BACKGROUND]).mOpaque;
    opacity.backdrop = textures->GetTexture(r.images[IMAGE_SEPIA_BACKGROUND]).mOpaque;
    opacity.buildings = textures->GetTexture(r.images[IMAGE_BUILDINGS]).mOpaque;
    if (v.overlayIndex >= 0 && v.overlayIndex < kOverlayImageCount) {
        opacity.page = textures->GetTexture(r.images[IMAGE_OVERLAY_FIRST + v.overlayIndex]).mOpaque;
    }
    return opacity;
}

} // namespace

int WholeNumber(float value) {
    if (!(value == value)) {
        return 0;
    }
    if (value >= 2147483647.0f) {
        return 2147483647;
    }
    if (value <= -2147483648.0f) {
        return -2147483647 - 1;
    }
    return static_cast<int>(value);
}

// Tracks are read in the order the layers list them, each layer's position
// and angles before its visibility; the wobble box's parameters only while it
// shows. Then the plan says which layers can be seen, and only those draw;
// each layer sets its own GL state, so which layers draw changes nothing in
// the others.
void DrawDemoFrame(DemoResources& r, TunnelPhases& phases, double row, double t,
                   FrameDrawing drawing, MeshPass* meshPass) {
    FrameValues v;
    const float move = Value(r, TRACK_TUNNEL_MOVE, row);
    v.tunnelVariation = WholeNumber(Value(r, TRACK_TUNNEL_VARIATION, row));
    v.tunnelTexture = WholeNumber(Value(r, TRACK_TUNNEL_TEXTURE, row));

    v.backgroundMode = WholeNumber(Value(r, TRACK_BGIMAGE_TYPE, row));

    const float hatX = Value(r, TRACK_HAT_X, row);
    const float hatY = Value(r, TRACK_HAT_Y, row);
    const float hatZ = Value(r, TRACK_HAT_Z, row);
    v.hat = IsOn(Value(r, TRACK_HAT_VISIBLE, row));

    LetterAngles letters;
    letters.kx = Value(r, TRACK_KOV_K_X, row);
    letters.ky = Value(r, TRACK_KOV_K_Y, row);
    letters.oy = Value(r, TRACK_KOV_O_Y, row);
    letters.vx = Value(r, TRACK_KOV_V_X, row);
    letters.vy = Value(r, TRACK_KOV_V_Y, row);
    v.letters = IsOn(Value(r, TRACK_KOV_VISIBLE, row));

    WobbleValues wobble = {};
    v.wobble = IsOn(Value(r, TRACK_WOBBLE_VISIBLE, row));
    if (v.wobble) {
        wobble.x = Value(r, TRACK_WOBBLE_X, row);
        wobble.y = Value(r, TRACK_WOBBLE_Y, row);
        wobble.z = Value(r, TRACK_WOBBLE_Z, row);
        wobble.param1 = Value(r, TRACK_WOBBLE_PARAM1, row);
        wobble.param2 = Value(r, TRACK_WOBBLE_PARAM2, row);
        wobble.time = Value(r, TRACK_WOBBLE_TIME, row);
    }

    // An alpha, not a switch: 0.5 draws the logo half transparent.
    v.logoAlpha = Value(r, TRACK_KOVIMAGE_VISIBLE, row);

    v.overlayIndex = WholeNumber(Value(r, TRACK_OVERLAY_INDEX, row));
    const float overlayColour = Value(r, TRACK_OVERLAY_COLOUR, row);
    v.overlayAlpha = Value(r, TRACK_OVERLAY_ALPHA, row);

    v.buildings = IsOn(Value(r, TRACK_FGIMAGETYPE, row));

    v.noise = Value(r, TRACK_FADE_FG_NOISE, row);
    v.whiteFade = Value(r, TRACK_FADE_BG_WHITE, row);
    v.blackFade = Value(r, TRACK_FADE_FG_BLACK, row);

    v.blur = Value(r, TRACK_FX_BLUR, row);
    const float blurZoom = Value(r, TRACK_FX_BLUR_ZOOM, row);
    v.distort = Value(r, TRACK_FX_DISTORT, row);
    v.split = Value(r, TRACK_FX_SPLIT, row);

    const FramePlan plan =
        drawing == DRAW_EVERYTHING ? PlanEveryLayer(v) : PlanVisibleLayers(v, Opacity(r, v));

    if (plan.tunnel != LAYER_SKIPPED) {
        DrawTunnelLayer(r, phases, v.tunnelVariation, v.tunnelTexture, move);
    } else {
        AdvanceTunnelLayer(phases, v.tunnelVariation, v.tunnelTexture, move);
    }
    DrawBackgroundLayer(r, v.backgroundMode, t, plan.background);
    const bool meshes =
        plan.hat != LAYER_SKIPPED || plan.letters != LAYER_SKIPPED || plan.wobble != LAYER_SKIPPED;
    // The box is deformed from its rest shape on every frame that draws it,
    // so a hidden frame need not deform it; the pass's bounds need its shape.
    if (plan.wobble != LAYER_SKIPPED) {
        ShapeWobbleBox(r, wobble, t);
    }
    if (plan.hat != LAYER_SKIPPED) {
        LightHat(r, hatX, hatY, hatZ, t);
    }
    if (plan.letters != LAYER_SKIPPED) {
        LightLetters(r, letters);
    }
    if (meshes && meshPass) {
        MeshPoints placed[5];
        int count = 0;
        if (plan.hat != LAYER_SKIPPED) {
            placed[count++] = HatPoints(r, hatX, hatY, hatZ, t);
        }
        if (plan.letters != LAYER_SKIPPED) {
            LetterPoints(r, letters, &placed[count]);
            count += 3;
        }
        if (plan.wobble != LAYER_SKIPPED) {
            placed[count++] = WobblePoints(r, wobble, t);
        }
        meshPass->Begin(placed, count);
    }
    if (plan.hat != LAYER_SKIPPED) {
        DrawHatLayer(r, hatX, hatY, hatZ, t);
    }
    if (plan.letters != LAYER_SKIPPED) {
        DrawLettersLayer(r, letters);
    }
    if (plan.wobble != LAYER_SKIPPED) {
        DrawWobbleLayer(r, wobble, t);
    }
    if (meshes && meshPass) {
        meshPass->End();
    }
    if (plan.logo != LAYER_SKIPPED) {
        DrawLogoLayer(r, v.logoAlpha);
    }
    if (plan.page != LAYER_SKIPPED) {
        DrawOverlayLayer(r, v.overlayIndex, overlayColour, v.overlayAlpha, plan.backdrop,
                         plan.page);
    }
    DrawBuildingsLayer(r, t, plan.buildings);
    // The white fade lies under the vignette, the black fade over everything.
    if (plan.noise != LAYER_SKIPPED) {
        DrawNoiseLayer(r, v.noise, t);
    }
    DrawFadeLayer(1.0f, 1.0f, 1.0f, v.whiteFade, plan.whiteFade);
    if (plan.vignette != LAYER_SKIPPED) {
        DrawVignetteLayer(r);
    }
    DrawFadeLayer(0.0f, 0.0f, 0.0f, v.blackFade, plan.blackFade);
    // The renderer's effects read the frame as the layers above left it.
    if (plan.blur != LAYER_SKIPPED) {
        DrawBlurLayer(v.blur, blurZoom);
    }
    if (plan.distort != LAYER_SKIPPED) {
        DrawDistortLayer(v.distort, row);
    }
    if (plan.split != LAYER_SKIPPED) {
        DrawSplitLayer(v.split);
    }
    // Drawing after the frame (the edit mode's text, post effects with other
    // blend functions) must not lose its clear fragments to the layers' test.
    glDisable(GL_ALPHA_TEST);
}

void SkipDemoFrame(const DemoResources& r, TunnelPhases& phases, double row) {
    AdvanceTunnelLayer(phases, WholeNumber(Value(r, TRACK_TUNNEL_VARIATION, row)),
                       WholeNumber(Value(r, TRACK_TUNNEL_TEXTURE, row)),
                       Value(r, TRACK_TUNNEL_MOVE, row));
}

void WarmUpTunnels(const DemoResources& r, TunnelPhases& phases, double previousRow) {
    const float move = Value(r, TRACK_TUNNEL_MOVE, previousRow);
    for (float& phase : phases.tunnelMin) {
        phase = NextTunnelMin(move);
    }
}
