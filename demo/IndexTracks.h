#pragma once
// The tracks whose values pick an image from one of the demo's lists
// (overlay:index into kOverlayImagePaths, tunnel:texture into
// kTunnelTexturePaths): the one place that says which list each reads, so
// that the track panel and the key editor show "PUB.png" for 0 and a typed
// name can set the index. The lists themselves stay in Resources.cpp.
// No GL; any thread.
#include <string>

struct IndexTrack {
    const char* name;
    const char* const* paths;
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
