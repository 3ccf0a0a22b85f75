/*
 * Maps the values of the index tracks to image file names and back, by looking up the image asset
 * whose slot is the track's first slot plus the index. IndexLabel turns a value into a name and
 * IndexFromLabel turns typed text into a value; both search the asset table again on each call.
 */
#include "IndexTracks.h"

#include "Resources.h"

#include <cctype>
#include <cmath>

namespace {

const IndexTrack kIndexTracks[] = {
    {"overlay:index", IMAGE_OVERLAY_FIRST, kOverlayImageCount},
    {"tunnel:texture", IMAGE_TUNNEL_FIRST, kTunnelTextureCount},
};

// The file name (no folder) of the image in the track's index-th slot.
std::string FileName(const IndexTrack& track, int index) {
    const int slot = track.firstImageSlot + index;
    for (const DemoAsset& asset : DemoAssetTable()) {
        if (asset.kind == DEMO_ASSET_IMAGE && asset.slot == slot) {
            const size_t slash = asset.path.rfind('/');
            return slash == std::string::npos ? asset.path : asset.path.substr(slash + 1);
        }
    }
    // A slot with no image asset gives the same "none" as an index out of range.
    return "none";
}

std::string Lower(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

} // namespace

const IndexTrack* FindIndexTrack(const std::string& name) {
    for (const IndexTrack& t : kIndexTracks) {
        if (name == t.name) {
            return &t;
        }
    }
    return nullptr;
}

std::string IndexLabel(const IndexTrack& track, float value) {
    // NaN and any magnitude of 1e9 or more fail this test, which keeps the cast to int below in
    // range.
    if (!(std::fabs(value) < 1e9f)) {
        return "none";
    }
    // The cast truncates toward zero: 2.9 picks image 2, and -0.5 gives 0, the first image.
    const int index = static_cast<int>(value);
    return index >= 0 && index < track.count ? FileName(track, index) : "none";
}

bool IndexFromLabel(const IndexTrack& track, const std::string& text, float* value) {
    const std::string wanted = Lower(text);
    if (wanted.empty()) {
        return false;
    }
    int prefixMatch = -1;
    int prefixCount = 0;
    for (int i = 0; i < track.count; ++i) {
        const std::string file = Lower(FileName(track, i));
        const std::string stem = file.substr(0, file.rfind('.'));
        if (wanted == file || wanted == stem) {
            *value = static_cast<float>(i);
            return true;
        }
        // A prefix match is only counted; with "p" matching two files, prefixCount is 2 and the
        // text is refused.
        if (file.compare(0, wanted.size(), wanted) == 0) {
            prefixMatch = i;
            ++prefixCount;
        }
    }
    if (prefixCount == 1) {
        *value = static_cast<float>(prefixMatch);
        return true;
    }
    return false;
}
