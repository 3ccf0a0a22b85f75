#pragma once
// Where the edit mode's pieces go in its window: the timeline strip across
// the whole width at the bottom, and the picture above it, the demo's 16:9
// fitted into what is left (bands above and below, or at the sides). Pure
// arithmetic, so that a panel added later takes its room here too.
//
// Boxes are in framebuffer pixels from the window's top-left corner, as the
// mouse reports them; ToGlViewport turns one into GL's bottom-left origin.
#include "Renderer.h"

struct PixelBox {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool Contains(double px, double py) const {
        return px >= x && px < x + width && py >= y && py < y + height;
    }
};

struct EditLayout {
    // The whole window while the strip is hidden: the renderer then
    // letterboxes the picture as the plain demo does.
    PixelBox picture;
    // Empty (height 0) while hidden.
    PixelBox strip;
    // The key editor's panel; empty while it is closed (EditorLayout.h
    // shares the room above the strip between it and the picture).
    PixelBox editor;
};

// The strip's height for a window this high: 56 pixels at 720, in
// proportion, never below 40.
int StripHeight(int windowHeight);

EditLayout LayOutEditWindow(int windowWidth, int windowHeight, bool showStrip);

tzm::cRenderer::cViewport ToGlViewport(const PixelBox& box, int windowHeight);
