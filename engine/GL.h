#pragma once
// The one place that pulls in OpenGL: epoxy resolves the GL 2.x and
// EXT_framebuffer_object entry points under GLX and EGL alike, and must come
// before any other GL header. In the browser, Emscripten's headers declare
// the same calls over WebGL (WebGLCompat.h).
#ifdef __EMSCRIPTEN__
#include "WebGLCompat.h"
#else
#include <epoxy/gl.h>

#include <GL/glu.h>
#endif
