#pragma once
// The one place that pulls in OpenGL: epoxy resolves the GL 2.x and
// EXT_framebuffer_object entry points under GLX and EGL alike, and must come
// before any other GL header.
#include <epoxy/gl.h>

#include <GL/glu.h>
