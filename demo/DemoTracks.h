#pragma once
// The demo's 33 track names and their indices, in the order the tracks are
// fetched. No GL and no sync device: the track tools use the table too.

enum DemoTrack {
    TRACK_FADE_BG_WHITE,
    TRACK_FADE_FG_BLACK,
    TRACK_FADE_FG_NOISE,
    TRACK_TUNNEL_MOVE,
    TRACK_TUNNEL_VARIATION,
    TRACK_TUNNEL_TEXTURE,
    TRACK_HAT_X,
    TRACK_HAT_Y,
    TRACK_HAT_Z,
    TRACK_HAT_VISIBLE,
    TRACK_KOVIMAGE_VISIBLE,
    TRACK_KOV_K_X,
    TRACK_KOV_K_Y,
    TRACK_KOV_O_Y,
    TRACK_KOV_V_X,
    TRACK_KOV_V_Y,
    TRACK_KOV_VISIBLE,
    TRACK_WOBBLE_VISIBLE,
    TRACK_WOBBLE_X,
    TRACK_WOBBLE_Y,
    TRACK_WOBBLE_Z,
    TRACK_WOBBLE_PARAM1,
    TRACK_WOBBLE_PARAM2,
    TRACK_WOBBLE_TIME,
    TRACK_BGIMAGE_TYPE,
    TRACK_FGIMAGETYPE,
    TRACK_OVERLAY_INDEX,
    TRACK_OVERLAY_COLOUR,
    TRACK_OVERLAY_ALPHA,
    // The renderer's effects over the finished frame; 0 draws none of them.
    TRACK_FX_SPLIT,     // distance between the red and the blue copy, canvas pixels
    TRACK_FX_BLUR,      // strength of the zooming blur added to the frame, 0 to 1
    TRACK_FX_BLUR_ZOOM, // the blur's first zoom step beyond 1 (0.05: 5 %)
    TRACK_FX_DISTORT,   // strength of the rows' sideways wave, 0 to 1
    TRACK_COUNT
};

extern const char* const kTrackNames[TRACK_COUNT];
