#pragma once
// A real window and GL context for tests (Mesa's software rasteriser under
// Xvfb): the renderer singleton opened as a normal window of the given size,
// and the texture manager. Tests read pixels back as RGB, since blending
// changes the window's alpha.
#include <cstdint>
#include <vector>

namespace testsupport {

class GLTestWindow {
  public:
    // Skips nothing: a test that needs GL fails loudly when no display exists.
    GLTestWindow(int width, int height);
    ~GLTestWindow();
    bool ok() const { return mOk; }

    // RGB bytes of the back buffer, rows from the top of the window down.
    std::vector<uint8_t> ReadRGB() const;
    // One pixel at window coordinates (x right, y down from the top).
    void PixelAt(int x, int y, uint8_t rgb[3]) const;

  private:
    bool mOk;
    int mWidth;
    int mHeight;
};

// RGB bytes of the back buffer of the current context, width x height from
// its bottom-left corner, rows from the top down.
std::vector<uint8_t> ReadBackBufferRGB(int width, int height);

} // namespace testsupport
