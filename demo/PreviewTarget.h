#pragma once
// The edit mode's smaller preview: the frame drawn into an off-screen target
// at a half or a quarter of the picture's size, then scaled up (linear) into
// the picture's place in the window, so that a machine without a GPU draws
// a quarter or a sixteenth of the pixels. Captures and the plain run never
// use it.
//
// Owns its framebuffer and renderbuffers (made again when the size changes,
// deleted with it). Main thread, GL context current for every call and for
// the destructor.
#include "Renderer.h"

class PreviewTarget {
  public:
    PreviewTarget() = default;
    ~PreviewTarget();
    PreviewTarget(const PreviewTarget&) = delete;
    PreviewTarget& operator=(const PreviewTarget&) = delete;

    // Binds a target of width x height for the frame's drawing and sets the
    // renderer's drawing rectangle to all of it. False (the window still
    // bound) when the GL cannot make it.
    bool Begin(tzm::cRenderer& renderer, int width, int height);
    // Binds the window again and copies the target, scaled, into
    // windowRect (GL pixels, origin bottom-left).
    void End(const tzm::cRenderer::cViewport& windowRect);

  private:
    void Release();

    unsigned int mFramebuffer = 0;
    unsigned int mColour = 0;
    unsigned int mDepth = 0;
    int mWidth = 0;
    int mHeight = 0;
};

// 1, 2 or 4: the preview's size divisor after divisor (whole, half, quarter).
int NextPreviewDivisor(int divisor);
// "whole", "half", "quarter".
const char* PreviewName(int divisor);
