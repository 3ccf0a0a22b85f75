/*
 * Computes the window's boxes. Without the strip, the picture fills the window; with it, the strip
 * takes the bottom and a centred 16:9 box fits into the rest.
 */
#include "EditLayout.h"

#include <algorithm>

int StripHeight(int windowHeight) {
    return std::max(40, windowHeight * 56 / 720);
}

EditLayout LayOutEditWindow(int windowWidth, int windowHeight, bool showStrip) {
    EditLayout layout;
    layout.picture = {0, 0, std::max(1, windowWidth), std::max(1, windowHeight)};
    if (!showStrip) {
        return layout;
    }
    // At least one row is left for the picture; a window of height 0 gets a strip of height 0.
    const int stripHeight = std::min(StripHeight(windowHeight), std::max(0, windowHeight - 1));
    layout.strip = {0, windowHeight - stripHeight, windowWidth, stripHeight};
    const int areaWidth = std::max(1, windowWidth);
    const int areaHeight = std::max(1, windowHeight - stripHeight);
    // 16:9 in whole pixels: as wide as the area unless that is too high.
    int width = areaWidth;
    // Example, 1280x720: the strip is 56, leaving 1280x664. 1280*9/16 = 720 is too high, so the
    // box is 664 high and 664*16/9 = 1180 wide, at x 50.
    int height = areaWidth * 9 / 16;
    if (height > areaHeight) {
        height = areaHeight;
        width = std::min(areaWidth, areaHeight * 16 / 9);
    }
    layout.picture = {(areaWidth - width) / 2, (areaHeight - height) / 2, std::max(1, width),
                      std::max(1, height)};
    return layout;
}

tzm::cRenderer::cViewport ToGlViewport(const PixelBox& box, int windowHeight) {
    tzm::cRenderer::cViewport viewport;
    viewport.x = box.x;
    // Flips the origin: a box at top 0 and 100 high in a 720-high window starts at GL y 620.
    viewport.y = windowHeight - (box.y + box.height);
    viewport.width = box.width;
    viewport.height = box.height;
    return viewport;
}
