#pragma once
// The demo drawn off screen, for the tools that capture or measure it: a
// hidden window whose size stands in for the display's (the scale factor is
// size / 1280x720 and the viewport letterboxes as in the demo), the texture
// manager, the post-processing targets, and a framebuffer of our own with the
// window's 16-bit depth, left bound, so that pixels are well defined whatever
// the window system does with hidden windows. Main thread.

// False after one line on standard error that starts with tool.
bool OpenOffscreen(const char* tool, int width, int height);
// Destroys the texture manager and the renderer.
void CloseOffscreen();
