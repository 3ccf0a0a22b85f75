#pragma once
// The main display's size in pixels: the primary monitor's current video mode.
// Starts the window system if needed (cRenderer::Init starts it again, which
// is harmless). False, with both sizes 0, when there is no display.

namespace platform {

bool MainDisplaySize(int* width, int* height);

} // namespace platform

namespace platform {

// Keeps the loaded OpenGL driver mapped until the process exits, even after
// the window system closes its display. Mesa unloads its driver then, before
// a sanitizer build's leak check runs at exit; what the driver keeps until
// then would be reported in an "<unknown module>", out of reach of the
// suppressions that name it. Call once a context exists; harmless to repeat.
void KeepGLDriverMapped();

} // namespace platform
