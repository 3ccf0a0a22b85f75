// The renderer's off-screen targets and full-screen passes: framebuffers
// around texture-manager textures, the two post-processing targets, the
// full-screen quad every flat layer and effect is drawn with, and sprites on
// the 1280 x 720 canvas.
#include "Renderer.h"

#include "GL.h"
#include "Singleton.h"
#include "TextureManager.h"

namespace tzm {

namespace {

// Texture coordinates that show an image upright in a full-screen quad: t = 0,
// the image's first row, at the top of the screen.
const cVector2 kUprightUV0(0.0f, 1.0f);
const cVector2 kUprightUV1(1.0f, 0.0f);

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

} // namespace tzm
