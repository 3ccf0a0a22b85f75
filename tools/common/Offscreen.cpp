/*
 * Opens a hidden renderer window at the requested size, then the texture manager and
 * post-processing, then builds and binds a framebuffer with RGBA8 colour and 16-bit depth
 * renderbuffers. OpenOffscreen has to succeed before anything is drawn. Each failure prints one
 * stderr line that starts with the tool name. CloseOffscreen checks which singletons exist, so it
 * also works after an open that failed partway.
 */
#include "Offscreen.h"

#include "GL.h"
#include "Renderer.h"
#include "Singleton.h"
#include "TextureManager.h"

#include <cstdio>

using tzm::cRenderer;
using tzm::cTextureManager;
using tzm::cVector2;
using tzm::tSingleton;

namespace {

// Leaves the new framebuffer bound, with the depth renderbuffer as the last renderbuffer bound.
// Returns true only when the driver reports the framebuffer complete.
bool CreateTarget(int width, int height) {
    GLuint framebuffer = 0;
    GLuint colour = 0;
    GLuint depth = 0;
    glGenFramebuffersEXT(1, &framebuffer);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
    glGenRenderbuffersEXT(1, &colour);
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, colour);
    glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_RGBA8, width, height);
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT,
                                 colour);
    glGenRenderbuffersEXT(1, &depth);
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, depth);
    glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT16, width, height);
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                                 depth);
    return glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT;
}

} // namespace

bool OpenOffscreen(const char* tool, int width, int height) {
    tSingleton<cRenderer>::CreateSingleton();
    cRenderer* renderer = tSingleton<cRenderer>::GetSingleton();
    // The scale is taken against 1280x720 and set before Init. For example, 1920x1080 gives 1.5 on
    // both axes.
    renderer->SetScaleFactor(
        cVector2(static_cast<float>(width) / 1280.0f, static_cast<float>(height) / 720.0f));
    renderer->SetWindowVisible(false);
    if (!renderer->Init(width, height, false)) {
        std::fprintf(stderr, "%s: cannot open a window: %s\n", tool,
                     renderer->GetInitError().c_str());
        return false;
    }
    // The window system may give a size other than the one asked for. That is rejected rather than
    // drawn at the wrong size.
    if (renderer->GetWidth() != width || renderer->GetHeight() != height) {
        std::fprintf(stderr, "%s: the window system gave %dx%d instead of %dx%d\n", tool,
                     renderer->GetWidth(), renderer->GetHeight(), width, height);
        return false;
    }
    tSingleton<cTextureManager>::CreateSingleton();
    renderer->InitPostProcessing();
    // On failure the renderer and texture manager are left alive. CloseOffscreen destroys them.
    if (!CreateTarget(width, height)) {
        std::fprintf(stderr, "%s: cannot make a %dx%d framebuffer\n", tool, width, height);
        return false;
    }
    return true;
}

void CloseOffscreen() {
    // After a failed Init no texture manager was created, so it is destroyed only when it exists.
    // It goes before the renderer.
    if (tSingleton<cTextureManager>::Exists()) {
        tSingleton<cTextureManager>::DestroySingleton();
    }
    if (tSingleton<cRenderer>::Exists()) {
        tSingleton<cRenderer>::GetSingleton()->Shutdown();
        tSingleton<cRenderer>::DestroySingleton();
    }
}
