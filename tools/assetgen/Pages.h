#pragma once
// The pages of text: the 25 full-screen overlays (1280 x 720, transparent where
// the tunnel, the background or the sepia paper shows through) and the logo.
#include "Canvas.h"
#include "Style.h"

#include <string>
#include <vector>

namespace assetgen {

struct NamedImage {
    std::string path; // relative to the output root, e.g. "data/PUB.png"
    Image image;
    bool withAlpha;
};

// In the order of the demo's overlay table (index 0 to 24).
std::vector<NamedImage> MakeOverlayPages(const Fonts& fonts);
NamedImage MakeLogo(const Fonts& fonts);
// The 256 x 256 application icon of the installed player: the logo's top hat
// on the brass ring, on a night tile, readable down to 32 x 32.
NamedImage MakeIcon();
// The icon scaled down (box filter) to the smaller sizes desktops ask for,
// as packaging/icons/hat-trick-N.png; the install puts each in its hicolor
// folder beside the 256 x 256 one.
std::vector<NamedImage> MakeSmallIcons(const NamedImage& icon);

} // namespace assetgen
