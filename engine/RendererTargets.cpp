// The renderer's off-screen targets and full-screen passes: framebuffers
// around texture-manager textures, the two post-processing targets, the
// full-screen quad every flat layer and effect is drawn with, and sprites on
// the 1280 x 720 canvas.
#include "Renderer.h"

#include "GL.h"
#include "Singleton.h"
#include "TextureManager.h"

#include <algorithm>
#include <cassert>

namespace tzm {

namespace {

// Texture coordinates that show an image upright in a full-screen quad: t = 0,
// the image's first row, at the top of the screen.
const cVector2 kUprightUV0(0.0f, 1.0f);
const cVector2 kUprightUV1(1.0f, 0.0f);

// A framebuffer with a depth renderbuffer and, as colour, the GL texture
// colourTexture or else a new renderbuffer; with samples above 0 the
// renderbuffers are multisampled. 0 when the GL cannot make it complete.
GLuint CreateFramebuffer(int width, int height, int samples, GLuint colourTexture) {
    GLuint framebuffer = 0;
    glGenFramebuffersEXT(1, &framebuffer);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
    if (colourTexture != 0) {
        glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D,
                                  colourTexture, 0);
    } else {
        GLuint colour = 0;
        glGenRenderbuffersEXT(1, &colour);
        glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, colour);
        if (samples > 0) {
            glRenderbufferStorageMultisampleEXT(GL_RENDERBUFFER_EXT, samples, GL_RGBA8, width,
                                                height);
        } else {
            glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_RGBA8, width, height);
        }
        glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT,
                                     GL_RENDERBUFFER_EXT, colour);
    }
    GLuint depth = 0;
    glGenRenderbuffersEXT(1, &depth);
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, depth);
    // The window's depth precision, so that pixels match the demo's.
    if (samples > 0) {
        glRenderbufferStorageMultisampleEXT(GL_RENDERBUFFER_EXT, samples, GL_DEPTH_COMPONENT16,
                                            width, height);
    } else {
        glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT16, width, height);
    }
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                                 depth);
    if (glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) != GL_FRAMEBUFFER_COMPLETE_EXT) {
        return 0;
    }
    return framebuffer;
}

} // namespace

unsigned int cRenderer::CreateFBO(unsigned int colourTexture, unsigned int depthTexture) {
    cTextureManager* textures = tSingleton<cTextureManager>::GetSingleton();
    GLuint fbo = 0;
    glGenFramebuffersEXT(1, &fbo);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, fbo);
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D,
                              textures->GetTexture(static_cast<int32_t>(colourTexture)).mGLTexture,
                              0);
    // Texture id 0 doubles as "no depth attachment".
    if (depthTexture != 0) {
        glFramebufferTexture2DEXT(
            GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D,
            textures->GetTexture(static_cast<int32_t>(depthTexture)).mGLTexture, 0);
    }
    if (glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT) {
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        return fbo;
    }
    // Deleting the bound framebuffer also returns drawing to the window.
    DestroyFBO(fbo);
    return kNoFramebuffer;
}

void cRenderer::DestroyFBO(unsigned int fbo) {
    for (std::list<cFBO*>::iterator it = mFBOs.begin(); it != mFBOs.end(); ++it) {
        if ((*it)->mFBO == fbo) {
            delete *it;
            mFBOs.erase(it);
            break;
        }
    }
    GLuint name = fbo;
    glDeleteFramebuffersEXT(1, &name);
}

unsigned int cRenderer::GetFBODepthBuffer(unsigned int fbo) {
    for (const cFBO* record : mFBOs) {
        if (record->mFBO == fbo) {
            return record->mDepthBuffer;
        }
    }
    return kNoFramebuffer;
}

void cRenderer::BeginUpdateFBO(unsigned int fbo) {
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, fbo);
}

void cRenderer::EndUpdateFBO() {
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
}

bool cRenderer::InitPostProcessing() {
    cTextureManager* textures = tSingleton<cTextureManager>::GetSingleton();
    // Window-sized, not viewport-sized: the full-screen quad covers the window
    // rectangle whatever framebuffer it lands in. A failed target keeps
    // kNoFramebuffer.
    mZoomBlurTexture1 = textures->CreateTexture("box_fbo_zoomblur1", mWidth, mHeight, true, false);
    mZoomBlurFBO1 = CreateFBO(static_cast<unsigned int>(mZoomBlurTexture1), 0);
    mZoomBlurTexture2 = textures->CreateTexture("box_fbo_zoomblur2", mWidth, mHeight, true, false);
    mZoomBlurFBO2 = CreateFBO(static_cast<unsigned int>(mZoomBlurTexture2), 0);
    return true;
}

void cRenderer::DrawFullscreenQuad(const cVector3& position, const cVector2& uv0,
                                   const cVector2& uv1) {
    // Layers are painted over each other in order; none of them may hide the
    // next one through the depth buffer.
    glDepthMask(GL_FALSE);
    SetOrtho(true);
    const float w = static_cast<float>(mWidth);
    const float h = static_cast<float>(mHeight);
    // Counter-clockwise on screen (y grows downward), so the quad survives
    // back-face culling.
    glBegin(GL_QUADS);
    glNormal3f(0.0f, 0.0f, 1.0f);
    glTexCoord2f(uv0.x, uv0.y);
    glVertex3f(position.x, position.y + h, position.z);
    glTexCoord2f(uv1.x, uv0.y);
    glVertex3f(position.x + w, position.y + h, position.z);
    glTexCoord2f(uv1.x, uv1.y);
    glVertex3f(position.x + w, position.y, position.z);
    glTexCoord2f(uv0.x, uv1.y);
    glVertex3f(position.x, position.y, position.z);
    glEnd();
    SetOrtho(false);
    glDepthMask(GL_TRUE);
}

void cRenderer::Post_DrawSprite(int texture, cVector2 position, const cVector2& size, float angle) {
    cTextureManager* textures = tSingleton<cTextureManager>::GetSingleton();
    position *= mScaleFactor;
    glEnable(GL_TEXTURE_2D);
    textures->BindTexture(texture);
    const cTextureManager::cTexture& record = textures->GetTexture(texture);
    const float spriteWidth = size.x * (record.mWidth * mScaleFactor.x);
    const float spriteHeight = (record.mHeight * mScaleFactor.y) * size.y;

    SetOrtho(true);
    // Rotate about the sprite's centre; with y downward, positive angles turn
    // clockwise on screen.
    glTranslatef(position.x + 0.5f * spriteWidth, position.y + 0.5f * spriteHeight, 0.0f);
    glRotatef(angle, 0.0f, 0.0f, 1.0f);
    // Left off afterwards: the layers drawn after a sprite rely on it.
    glDisable(GL_DEPTH_TEST);
    const float halfWidth = spriteWidth / 2.0f;
    const float halfHeight = spriteHeight / 2.0f;
    glBegin(GL_QUADS);
    glNormal3f(0.0f, 0.0f, 1.0f);
    glTexCoord2f(0.0f, 1.0f);
    glVertex3f(-halfWidth, halfHeight, 0.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex3f(halfWidth, halfHeight, 0.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex3f(halfWidth, -halfHeight, 0.0f);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(-halfWidth, -halfHeight, 0.0f);
    glEnd();
    SetOrtho(false);
}

void cRenderer::Post_Draw(int texture) {
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_TEXTURE_2D);
    tSingleton<cTextureManager>::GetSingleton()->BindTexture(texture);
    DrawFullscreenQuad(cVector3(0.0f, 0.0f, 0.0f), kUprightUV0, kUprightUV1);
}

void cRenderer::Post_Draw() {
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_TEXTURE_2D);
    DrawFullscreenQuad(cVector3(0.0f, 0.0f, 0.0f), kUprightUV0, kUprightUV1);
}

// --- the frame as a texture ---

int cRenderer::CopyFrame(bool upright) {
    cTextureManager* textures = tSingleton<cTextureManager>::GetSingleton();
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const int width = std::max(1, static_cast<int>(viewport[2]));
    const int height = std::max(1, static_cast<int>(viewport[3]));
    if (mFrameCopyTexture < 0) {
        mFrameCopyTexture = textures->CreateTexture("frame_copy", 0, 0, false, false);
        mUprightCopyTexture = textures->CreateTexture("frame_copy_upright", 0, 0, false, false);
    }
    if (width != mFrameCopyWidth || height != mFrameCopyHeight) {
        // RGB: a framebuffer's alpha is what the blending left there, which
        // differs between the window, a capture target and a canvas; read as
        // 1, it weighs nothing in the effects' blending. Clamped, so the
        // filtering at the edges takes no texel from the opposite side.
        for (const int id : {mFrameCopyTexture, mUprightCopyTexture}) {
            cTextureManager::cTexture& record = textures->GetTexture(id);
            glBindTexture(GL_TEXTURE_2D, record.mGLTexture);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE,
                         nullptr);
            record.mWidth = static_cast<float>(width);
            record.mHeight = static_cast<float>(height);
        }
        mFrameCopyWidth = width;
        mFrameCopyHeight = height;
    }
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
    if (upright && mUprightCopyFBO == kNoFramebuffer) {
        // Made once the texture has storage; CreateFBO leaves the window bound.
        mUprightCopyFBO = CreateFBO(static_cast<unsigned int>(mUprightCopyTexture), 0);
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, static_cast<GLuint>(bound));
    }
    textures->BindTexture(mFrameCopyTexture);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, viewport[0], viewport[1], width, height);
    if (!upright) {
        return mFrameCopyTexture;
    }
    if (mUprightCopyFBO == kNoFramebuffer) {
        return -1;
    }
    // Post_Draw puts texture row 0 at the top of the target, which is its
    // last row: the copy turned upside down.
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, mUprightCopyFBO);
    glViewport(0, 0, width, height);
    glUseProgram(0);
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_DEPTH_TEST);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    Post_Draw(mFrameCopyTexture);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, static_cast<GLuint>(bound));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    return mUprightCopyTexture;
}

// --- capture targets and the multisampled pass ---

bool cRenderer::CreateCaptureTargets(int width, int height, int samples, std::string* error) {
    // At most what the GL offers; none at all draws as the window would.
    GLint offered = 0;
    glGetIntegerv(GL_MAX_SAMPLES_EXT, &offered);
    samples = std::max(0, std::min<int>(samples, offered));
    mCaptureWidth = width;
    mCaptureHeight = height;
    if (samples == 0) {
        mFrameTarget = CreateFramebuffer(width, height, 0, 0);
    } else {
        // The frame's colour is a texture, so that the pass can start its
        // multisampled target from the frame drawn so far.
        cTextureManager* textures = tSingleton<cTextureManager>::GetSingleton();
        const int32_t texture = textures->CreateTexture("frame", width, height, true, false);
        mFrameTexture = textures->GetTexture(texture).mGLTexture;
        glBindTexture(GL_TEXTURE_2D, mFrameTexture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glBindTexture(GL_TEXTURE_2D, 0);
        mMeshTarget = CreateFramebuffer(width, height, samples, 0);
        mFrameTarget = CreateFramebuffer(width, height, 0, mFrameTexture);
        if (mMeshTarget == 0) {
            mFrameTarget = 0;
        }
    }
    if (mFrameTarget == 0) {
        mMeshTarget = 0;
        if (error) {
            *error = "cannot make a " + std::to_string(width) + "x" + std::to_string(height) +
                     " framebuffer";
        }
        return false;
    }
    return true;
}

void cRenderer::BeginMultisampledPass(int x, int y, int width, int height) {
    assert(HasMultisampledPass() &&
           "cRenderer::BeginMultisampledPass(): No multisampled target; see CreateCaptureTargets.");
    mPassRect[0] = x;
    mPassRect[1] = y;
    mPassRect[2] = width;
    mPassRect[3] = height;
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, mMeshTarget);
    if (width <= 0 || height <= 0) {
        return;
    }
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glUseProgram(0);
    glViewport(0, 0, mCaptureWidth, mCaptureHeight);
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, width, height);
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    // The copy also clears the depth, which no layer before the meshes
    // writes: a quad on the far plane, always passing, costs less than a
    // clear of its own, which a scissor makes a second quad.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    glDepthMask(GL_TRUE);
    glDepthRange(0.0, 1.0);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, mFrameTexture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(-1.0f, -1.0f, 1.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex3f(1.0f, -1.0f, 1.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex3f(1.0f, 1.0f, 1.0f);
    glTexCoord2f(0.0f, 1.0f);
    glVertex3f(-1.0f, 1.0f, 1.0f);
    glEnd();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
}

void cRenderer::EndMultisampledPass() {
    const int x = mPassRect[0], y = mPassRect[1];
    const int width = mPassRect[2], height = mPassRect[3];
    if (width > 0 && height > 0) {
        glPushAttrib(GL_SCISSOR_BIT);
        glDisable(GL_SCISSOR_TEST);
        glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, mMeshTarget);
        glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, mFrameTarget);
        glBlitFramebufferEXT(x, y, x + width, y + height, x, y, x + width, y + height,
                             GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glPopAttrib();
    }
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, mFrameTarget);
}

} // namespace tzm
