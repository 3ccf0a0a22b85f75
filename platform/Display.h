#pragma once
// The main display's size in pixels: the primary monitor's current video mode.
// Starts the window system if needed (cRenderer::Init starts it again, which
// is harmless). False, with both sizes 0, when there is no display.

namespace platform {

bool MainDisplaySize(int* width, int* height);

} // namespace platform
