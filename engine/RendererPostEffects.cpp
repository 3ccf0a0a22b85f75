// The renderer's post-processing effects: the colour-channel split, the
// zooming feedback blur through the post-processing targets, and the per-row
// signal distortion. Each draws one texture through the full-screen quad.
#include "Renderer.h"

#include "GL.h"
#include "Singleton.h"
#include "TextureManager.h"

#include <cassert>
#include <cmath>

namespace tzm {

namespace {

// Upright: texture row 0 at the top of the screen.
const cVector2 kUprightUV0(0.0f, 1.0f);
const cVector2 kUprightUV1(1.0f, 0.0f);

} // namespace

void cRenderer::Post_RGBSplit(int texture, cVector2 offset) {
    glEnable(GL_TEXTURE_2D);
    offset *= 0.5f;
    tSingleton<cTextureManager>::GetSingleton()->BindTexture(texture);
    // Alpha is written by every pass.
    glColorMask(GL_TRUE, GL_FALSE, GL_FALSE, GL_TRUE);
    DrawFullscreenQuad(cVector3(-offset.x, -offset.y, 0.0f), kUprightUV0, kUprightUV1);
    glColorMask(GL_FALSE, GL_TRUE, GL_FALSE, GL_TRUE);
    DrawFullscreenQuad(cVector3(0.0f, 0.0f, 0.0f), kUprightUV0, kUprightUV1);
    glColorMask(GL_FALSE, GL_FALSE, GL_TRUE, GL_TRUE);
    DrawFullscreenQuad(cVector3(offset.x, offset.y, 0.0f), kUprightUV0, kUprightUV1);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void cRenderer::Post_FeedbackBlur(int texture, float zoom, float feedback) {
    assert(mZoomBlurTexture1 >= 0 && mZoomBlurTexture2 >= 0 &&
           "cRenderer::Post_FeedbackBlur(): InitPostProcessing() was not called.");
    cTextureManager* textures = tSingleton<cTextureManager>::GetSingleton();
    // The sum goes where the caller draws (a capture's target, say), not
    // always to the window.
    GLint caller = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &caller);
    // The targets are drawn over their whole size and read back whole; the
    // letterbox viewport would leave their bands in the picture.
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const cTextureManager::cTexture& target = textures->GetTexture(mZoomBlurTexture1);
    glViewport(0, 0, static_cast<GLsizei>(target.mWidth), static_cast<GLsizei>(target.mHeight));
    glDisable(GL_DEPTH_TEST);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_BLEND);

    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, mZoomBlurFBO1);
    Post_Draw(texture);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);

    // Ping-pong between the two targets; eight passes end in target 1.
    for (int pass = 0; pass < 8; ++pass) {
        const bool even = (pass % 2) == 0;
        const int source = even ? mZoomBlurTexture1 : mZoomBlurTexture2;
        const unsigned int destination = even ? mZoomBlurFBO2 : mZoomBlurFBO1;

        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, destination);
        glDisable(GL_BLEND);
        Post_Draw(source);

        // feedback is squared every pass and, from about 2 up, leaves the
        // float range before the last one; inf / (inf + 1) would hand GL a NaN
        // alpha, so an infinite feedback weighs its limit, 1.
        const float weight = std::isinf(feedback) ? 1.0f : feedback / (feedback + 1.0f);
        glColor4f(1.0f, 1.0f, 1.0f, weight);
        glEnable(GL_BLEND);
        textures->BindTexture(source);
        // The central 1/zoom of the source, stretched over the whole target
        // and turned upside down as the copy under it is: a zoomed layer the
        // right way up over a copy upside down would lay a mirror image into
        // the picture.
        const float lo = static_cast<float>(0.5 + (-0.5 / static_cast<double>(zoom)));
        const float hi = static_cast<float>(0.5 + (0.5 / static_cast<double>(zoom)));
        DrawFullscreenQuad(cVector3(0.0f, 0.0f, 0.0f), cVector2(lo, hi), cVector2(hi, lo));
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);

        zoom = zoom * zoom;
        feedback = feedback * feedback;
    }

    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, static_cast<GLuint>(caller));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    Post_Draw(mZoomBlurTexture1);
    glEnable(GL_DEPTH_TEST);
}

void cRenderer::Post_SignalDistort(int texture, cVector2 amount, float time) {
    glEnable(GL_TEXTURE_2D);
    tSingleton<cTextureManager>::GetSingleton()->BindTexture(texture);
    glEnable(GL_SCISSOR_TEST);
    const float t = time * 0.1f;
    const double ax = amount.x;
    const cVector2 uv0(0.0f, amount.y);
    const cVector2 uv1(1.0f, amount.y + 1.0f);
    // One quad per window row, the scissor keeping only that row.
    for (int row = 0; row < mHeight; ++row) {
        glScissor(0, row, mWidth, 1);
        const double d = static_cast<double>(static_cast<float>(row) + t);
        const double p = ((std::sin(0.02 * d) * (std::sin(0.01 * d) * std::cos(0.02 * d))) *
                          std::cos(0.01 * d)) *
                         ax;
        const float x = static_cast<float>((((std::sin(0.01 * std::cos(0.04 * d)) * p) * ax) *
                                            std::sin(0.01 * static_cast<double>(t))) *
                                           200.0);
        DrawFullscreenQuad(cVector3(x, 0.0f, 0.0f), uv0, uv1);
    }
    glDisable(GL_SCISSOR_TEST);
}

} // namespace tzm
