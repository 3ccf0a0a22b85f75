#include "Timeline.h"

#include "track.h"

namespace {

float Value(const DemoResources& r, DemoTrack track, double row) {
    return sync_get_val(r.tracks[track], row);
}

bool IsOn(float value) {
    return WholeNumber(value) > 0;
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
// shows. Each layer sets its own GL state, so which layers draw changes
// nothing in the others.
void DrawDemoFrame(DemoResources& r, double row, double t) {
    const float move = Value(r, TRACK_TUNNEL_MOVE, row);
    const int variation = WholeNumber(Value(r, TRACK_TUNNEL_VARIATION, row));
    const int tunnelTexture = WholeNumber(Value(r, TRACK_TUNNEL_TEXTURE, row));
    DrawTunnelLayer(r, variation, tunnelTexture, move);

    DrawBackgroundLayer(r, WholeNumber(Value(r, TRACK_BGIMAGE_TYPE, row)), t);

    const float hatX = Value(r, TRACK_HAT_X, row);
    const float hatY = Value(r, TRACK_HAT_Y, row);
    const float hatZ = Value(r, TRACK_HAT_Z, row);
    if (IsOn(Value(r, TRACK_HAT_VISIBLE, row))) {
        DrawHatLayer(r, hatX, hatY, hatZ, t);
    }

    LetterAngles letters;
    letters.kx = Value(r, TRACK_KOV_K_X, row);
    letters.ky = Value(r, TRACK_KOV_K_Y, row);
    letters.oy = Value(r, TRACK_KOV_O_Y, row);
    letters.vx = Value(r, TRACK_KOV_V_X, row);
    letters.vy = Value(r, TRACK_KOV_V_Y, row);
    if (IsOn(Value(r, TRACK_KOV_VISIBLE, row))) {
        DrawLettersLayer(r, letters);
    }

    if (IsOn(Value(r, TRACK_WOBBLE_VISIBLE, row))) {
        WobbleValues wobble;
        wobble.x = Value(r, TRACK_WOBBLE_X, row);
        wobble.y = Value(r, TRACK_WOBBLE_Y, row);
        wobble.z = Value(r, TRACK_WOBBLE_Z, row);
        wobble.param1 = Value(r, TRACK_WOBBLE_PARAM1, row);
        wobble.param2 = Value(r, TRACK_WOBBLE_PARAM2, row);
        wobble.time = Value(r, TRACK_WOBBLE_TIME, row);
        DrawWobbleLayer(r, wobble, t);
    }

    // An alpha, not a switch: 0.5 draws the logo half transparent.
    const float logoAlpha = Value(r, TRACK_KOVIMAGE_VISIBLE, row);
    if (logoAlpha > 0.0f) {
        DrawLogoLayer(r, logoAlpha);
    }

    const int overlay = WholeNumber(Value(r, TRACK_OVERLAY_INDEX, row));
    const float overlayColour = Value(r, TRACK_OVERLAY_COLOUR, row);
    const float overlayAlpha = Value(r, TRACK_OVERLAY_ALPHA, row);
    DrawOverlayLayer(r, overlay, overlayColour, overlayAlpha);

    if (IsOn(Value(r, TRACK_FGIMAGETYPE, row))) {
        DrawBuildingsLayer(r, t);
    }

    // Drawn on every frame, whatever the tracks say; the white fade lies
    // under the vignette, the black fade over everything.
    DrawNoiseLayer(r, Value(r, TRACK_FADE_FG_NOISE, row), t);
    DrawFadeLayer(1.0f, 1.0f, 1.0f, Value(r, TRACK_FADE_BG_WHITE, row));
    DrawVignetteLayer(r);
    DrawFadeLayer(0.0f, 0.0f, 0.0f, Value(r, TRACK_FADE_FG_BLACK, row));
}
