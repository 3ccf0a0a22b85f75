#pragma once
// The pictures without text: tunnel textures, the paper backdrop, the motion
// streaks, the skyline strip and the vignette.
#include "Pages.h"

#include <vector>

namespace assetgen {

// tunnel1, tex6, tex9, in the order the demo loads them.
std::vector<NamedImage> MakeTunnelTextures();
NamedImage MakeSepiaBackdrop();
NamedImage MakeMotionStreaks();
NamedImage MakeSkyline();
NamedImage MakeVignette();

} // namespace assetgen
