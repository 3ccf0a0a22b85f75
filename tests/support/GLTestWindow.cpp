/*
 * Opens a renderer window for GL tests and reads back what it drew. The constructor creates the
 * renderer singleton and, only when Init succeeds, the texture manager, recording success in mOk;
 * the destructor tears both down. ReadRGB and PixelAt read the back buffer with top-first rows.
 */
#include "GLTestWindow.h"

#include "GL.h"
#include "Renderer.h"
#include "Singleton.h"
#include "TextureManager.h"

#include "Display.h"

#include <cstdio>

namespace testsupport {

GLTestWindow::GLTestWindow(int width, int height) : mOk(false), mWidth(width), mHeight(height) {
    tzm::tSingleton<tzm::cRenderer>::CreateSingleton();
    tzm::cRenderer* renderer = tzm::tSingleton<tzm::cRenderer>::GetSingleton();
    // On failure mOk stays false, yet the renderer singleton exists, so the destructor still shuts
    // it down.
    if (!renderer->Init(width, height, false)) {
        std::fprintf(stderr, "GLTestWindow: %s\n", renderer->GetInitError().c_str());
        return;
    }
    platform::KeepGLDriverMapped();
    // Later reads use the size the renderer reports, not the one asked for.
    mWidth = renderer->GetWidth();
    mHeight = renderer->GetHeight();
    tzm::tSingleton<tzm::cTextureManager>::CreateSingleton();
    mOk = true;
}

GLTestWindow::~GLTestWindow() {
    // The texture manager exists only after a successful Init.
    if (tzm::tSingleton<tzm::cTextureManager>::Exists()) {
        tzm::tSingleton<tzm::cTextureManager>::DestroySingleton();
    }
    tzm::tSingleton<tzm::cRenderer>::GetSingleton()->Shutdown();
    tzm::tSingleton<tzm::cRenderer>::DestroySingleton();
}

std::vector<uint8_t> GLTestWindow::ReadRGB() const {
    return ReadBackBufferRGB(mWidth, mHeight);
}

std::vector<uint8_t> ReadBackBufferRGB(int width, int height) {
    std::vector<uint8_t> bottomUp(static_cast<size_t>(width) * height * 3);
    glFinish();
    // Alignment 1 packs rows at exactly width*3 bytes, matching the buffer size.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
    std::vector<uint8_t> topDown(bottomUp.size());
    const size_t row = static_cast<size_t>(width) * 3;
    // GL returns rows bottom first; with height 4, output row 0 comes from GL row 3.
    for (int y = 0; y < height; ++y) {
        std::copy(bottomUp.begin() + (height - 1 - y) * row, bottomUp.begin() + (height - y) * row,
                  topDown.begin() + y * row);
    }
    return topDown;
}

void GLTestWindow::PixelAt(int x, int y, uint8_t rgb[3]) const {
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    // y counts from the top, so it is flipped to GL's bottom-origin rows.
    glReadPixels(x, mHeight - 1 - y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
}

} // namespace testsupport
