/*
 * Maps each DemoTrack value to its track name, and lookups index this array by that value, so the
 * names must stay in the enum's order. A name left out becomes a null pointer.
 */
#include "DemoTracks.h"

const char* const kTrackNames[TRACK_COUNT] = {
    "fade:bg_white",    "fade:fg_black", "fade:fg_noise",  "tunnel:move",   "tunnel:variation",
    "tunnel:texture",   "hat:x",         "hat:y",          "hat:z",         "hat:visible",
    "kovimage:visible", "kov:k_x",       "kov:k_y",        "kov:o_y",       "kov:v_x",
    "kov:v_y",          "kov:visible",   "wobble:visible", "wobble:x",      "wobble:y",
    "wobble:z",         "wobble:param1", "wobble:param2",  "wobble:time",   "bgimage:type",
    "fgimagetype",      "overlay:index", "overlay:colour", "overlay:alpha", "fx:split",
    "fx:blur",          "fx:blur_zoom",  "fx:distort",
};
