#pragma once
// Lines of text drawn over the finished frame in window pixels, with the
// engine's bitmap font (the baked DejaVu Sans of data/fonts): the edit mode's
// HUD and track panel. Main thread, GL context current.
//
// Each Draw sets all the GL state it needs (program 0, full-window viewport,
// pixel projection, no depth test or culling, alpha blending, its own
// texture, colour) and restores none of it: the layers drawn after it set
// their own. Draw it after the scene's post-processing (after EndScene,
// before Present), so that nothing is drawn over it.
//
// Owns the font and one texture of the texture manager (the font's page,
// alpha only), which must outlive it.
// It does NOT wrap lines or draw characters outside the font (they advance
// nothing and draw nothing).
#include "BitmapFont.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The state every drawing in window pixels starts from (the HUD's text, the
// key editor, the timeline strip): the pixel projection with its origin at
// the top-left, no program, no depth test, culling, lighting or texturing,
// and alpha blending. Main thread, GL context current.
void SetPixelDrawing(int windowWidth, int windowHeight);

class HudText {
  public:
    // Loads the font description at fontPath (its page from "data/" + the
    // page file it names, relative to the working directory).
    explicit HudText(const std::string& fontPath = "data/fonts/dejavu-sans-24.fnt");
    ~HudText();
    HudText(const HudText&) = delete;
    HudText& operator=(const HudText&) = delete;

    // False when the font or its page could not be loaded (the font has
    // printed why); Draw then draws nothing.
    bool Ok() const { return mTexture >= 0; }

    // Pixels from one line's top to the next at this scale.
    int LineHeight(float scale) const;
    // Width in pixels of the widest line at this scale.
    int Width(const std::vector<std::string>& lines, float scale) const;

    // Draws lines from the top-left corner (x, y), in pixels from the window's
    // top-left, at scale times the font's size, in colour (r, g, b), over a
    // translucent dark box that keeps them legible on any picture.
    // windowWidth and windowHeight are the framebuffer's size in pixels.
    void Draw(const std::vector<std::string>& lines, int x, int y, float scale, float r, float g,
              float b, int windowWidth, int windowHeight) const;

  private:
    std::unique_ptr<tzm::cBitmapFont> mFont;
    // The texture manager's id, -1 without a page.
    int32_t mTexture = -1;
    int mPageWidth = 0;
    int mPageHeight = 0;
};
