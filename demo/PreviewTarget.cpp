/*
 * Draws a frame into an off-screen framebuffer with colour and depth renderbuffers, then scales it
 * into a rectangle of the window. Begin makes the target again only when none exists or the size
 * changes, binds it and points the renderer's drawing rectangle at all of it. End copies the
 * target, with linear filtering, into the window and leaves the window bound. Release and the
 * destructor delete the GL objects and zero the state. The divisor helpers cycle 1, 2, 4 and name
 * each step.
 */
#include "PreviewTarget.h"

#include "GL.h"

PreviewTarget::~PreviewTarget() {
    Release();
}

void PreviewTarget::Release() {
    if (mFramebuffer != 0) {
        GLuint framebuffer = mFramebuffer;
        glDeleteFramebuffersEXT(1, &framebuffer);
    }
    GLuint renderbuffers[2] = {mColour, mDepth};
    // Both renderbuffers are made and deleted as one pair.
    if (mColour != 0 || mDepth != 0) {
        glDeleteRenderbuffersEXT(2, renderbuffers);
    }
    // Zeroed sizes make the next Begin build a new target.
    mFramebuffer = mColour = mDepth = 0;
    mWidth = mHeight = 0;
}

bool PreviewTarget::Begin(tzm::cRenderer& renderer, int width, int height) {
    if (width <= 0 || height <= 0) {
        return false;
    }
    // For example, a 1280x720 picture at divisor 2 makes a 640x360 target, and a later 320x180
    // request rebuilds it.
    if (mFramebuffer == 0 || width != mWidth || height != mHeight) {
        Release();
        GLuint framebuffer = 0;
        GLuint renderbuffers[2] = {0, 0};
        glGenFramebuffersEXT(1, &framebuffer);
        glGenRenderbuffersEXT(2, renderbuffers);
        mFramebuffer = framebuffer;
        mColour = renderbuffers[0];
        mDepth = renderbuffers[1];
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, mFramebuffer);
        glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, mColour);
        glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_RGBA8, width, height);
        glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT,
                                     GL_RENDERBUFFER_EXT, mColour);
        glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, mDepth);
        // The window's depth precision, as the capture targets have it.
        glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT16, width, height);
        glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT,
                                     GL_RENDERBUFFER_EXT, mDepth);
        glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, 0);
        // An incomplete target is freed, so mFramebuffer is 0 and the next Begin tries again.
        if (glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) != GL_FRAMEBUFFER_COMPLETE_EXT) {
            glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
            Release();
            return false;
        }
        mWidth = width;
        mHeight = height;
    }
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, mFramebuffer);
    tzm::cRenderer::cViewport all = {0, 0, width, height};
    renderer.SetDrawingRect(all);
    return true;
}

void PreviewTarget::End(const tzm::cRenderer::cViewport& windowRect) {
    glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, mFramebuffer);
    glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, 0);
    // The source is the whole target at the size Begin recorded.
    glBlitFramebufferEXT(0, 0, mWidth, mHeight, windowRect.x, windowRect.y,
                         windowRect.x + windowRect.width, windowRect.y + windowRect.height,
                         GL_COLOR_BUFFER_BIT, GL_LINEAR);
    // Binding GL_FRAMEBUFFER_EXT to 0 resets both the read and the draw binding.
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
}

int NextPreviewDivisor(int divisor) {
    // Any other value, including 4, goes back to 1.
    return divisor == 1 ? 2 : divisor == 2 ? 4 : 1;
}

const char* PreviewName(int divisor) {
    return divisor == 2 ? "half" : divisor == 4 ? "quarter" : "whole";
}
