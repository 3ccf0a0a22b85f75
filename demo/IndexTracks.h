#pragma once
// The tracks whose values pick an image from one of the demo's runs of image
// slots (overlay:index from IMAGE_OVERLAY_FIRST, tunnel:texture from
// IMAGE_TUNNEL_FIRST): the one place that says which run each reads, so that
// the track panel and the key editor show "PUB.png" for 0 and a typed name
// can set the index. The paths themselves stay in the asset table
// (Resources.h).
// No GL; any thread.
#include <string>

struct IndexTrack {
    const char* name;
    int firstImageSlot; // a DemoImageSlot
    int count;
};

// The index track of that name, or null.
const IndexTrack* FindIndexTrack(const std::string& name);

// The file name (no folder) of the image value picks, as the layers pick it
// (the whole number toward zero), or "none" for a value outside the list.
std::string IndexLabel(const IndexTrack& track, float value);

// The index of the image whose file name is text, with or without its
// extension, or begins with it when only one does; case does not matter.
// False when no image or more than one matches.
bool IndexFromLabel(const IndexTrack& track, const std::string& text, float* value);
