/*
 * Draws lines of bitmap-font text in window pixels over a dark box. The constructor loads the font
 * and copies its page's alpha channel into a one-channel texture of the texture manager, which the
 * destructor releases. Draw calls SetPixelDrawing and then places each glyph's quad from the
 * font's per-character rectangle, offsets, advance and kerning, all multiplied by scale.
 * LineHeight and Width use the same scaled metrics, so callers can size panels before drawing.
 */
#include "HudText.h"

#include "GL.h"
#include "Singleton.h"
#include "TextureManager.h"

#include <algorithm>
#include <cmath>

namespace {

// The kerning is stored on the previous character, keyed by the next one; a pair with no entry
// adds 0.
int32_t KerningBetween(const tzm::cBitmapFont& font, int32_t previous, int32_t code) {
    const tzm::cBitmapFont::CharInfo& info = font.GetChar(previous);
    const auto found = info.kerning.find(code);
    return found == info.kerning.end() ? 0 : found->second;
}

// Goes through signed char, so bytes above 127 give negative codes rather than 128 to 255, and
// GetChar receives them as they are.
int32_t Code(char c) {
    return static_cast<int32_t>(static_cast<signed char>(c));
}

} // namespace

HudText::HudText(const std::string& fontPath) : mFont(new tzm::cBitmapFont(fontPath)) {
    const std::vector<uint8_t>& page = mFont->GetPagePixels();
    mPageWidth = mFont->GetPageWidth();
    mPageHeight = mFont->GetPageHeight();
    // Without a page or with a zero size, mTexture stays -1, so Ok() is false and Draw returns at
    // once.
    if (page.empty() || mPageWidth <= 0 || mPageHeight <= 0) {
        return;
    }
    // The page's alpha is the glyphs' coverage; the colour comes from
    // glColor, so a white texture with that alpha is all that is needed.
    std::vector<uint8_t> coverage(static_cast<size_t>(mPageWidth) * mPageHeight);
    for (size_t i = 0; i < coverage.size(); ++i) {
        // Assumes the page holds four bytes per texel with alpha last; texel 10's alpha, for
        // example, is page[43].
        coverage[i] = page[4 * i + 3];
    }
    tzm::cTextureManager* textures = tzm::tSingleton<tzm::cTextureManager>::GetSingleton();
    mTexture = textures->CreateTexture(coverage.data(), mPageWidth, mPageHeight, 1);
    // Linear (as created), so that a scaled HUD stays smooth; clamped, so
    // that a glyph at the page's edge takes nothing from the opposite one.
    textures->BindTexture(mTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

HudText::~HudText() {
    // -1 means the constructor made no texture, so there is nothing to release.
    if (mTexture >= 0) {
        tzm::tSingleton<tzm::cTextureManager>::GetSingleton()->DestroyTexture(
            static_cast<uint32_t>(mTexture));
    }
}

int HudText::LineHeight(float scale) const {
    // Rounded up: a 24-pixel font at scale 0.55 gives 13.2, so 14 pixels.
    return static_cast<int>(std::ceil(static_cast<float>(mFont->GetPixelSize()) * scale));
}

int HudText::Width(const std::vector<std::string>& lines, float scale) const {
    int32_t widest = 0;
    for (const std::string& line : lines) {
        widest = std::max(widest, mFont->GetStringWidth(line));
    }
    // Only the widest unscaled width is scaled and rounded up, once for all the lines together.
    return static_cast<int>(std::ceil(static_cast<float>(widest) * scale));
}

void SetPixelDrawing(int windowWidth, int windowHeight) {
    glUseProgram(0);
    glViewport(0, 0, windowWidth, windowHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Top and bottom are swapped, so y grows downward from the window's top-left, one unit per
    // pixel.
    glOrtho(0.0, windowWidth, windowHeight, 0.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The texture matrix is reset as well, so glyph texture coordinates reach the page unchanged.
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LINE_SMOOTH);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glLineWidth(1.0f);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void HudText::Draw(const std::vector<std::string>& lines, int x, int y, float scale, float r,
                   float g, float b, int windowWidth, int windowHeight) const {
    // Without a texture, lines or a window size, nothing is drawn, not even the box.
    if (mTexture < 0 || lines.empty() || windowWidth <= 0 || windowHeight <= 0) {
        return;
    }
    SetPixelDrawing(windowWidth, windowHeight);

    // The box: a margin of a quarter line around the text.
    const float lineHeight = static_cast<float>(mFont->GetPixelSize()) * scale;
    // At a 24-pixel font and scale 1, lineHeight is 24 and the margin is 6 pixels on each side.
    const float margin = std::ceil(lineHeight * 0.25f);
    const float left = static_cast<float>(x) - margin;
    const float top = static_cast<float>(y) - margin;
    const float right = static_cast<float>(x + Width(lines, scale)) + margin;
    // The box height uses the unrounded lineHeight per line, the same step by which the glyph
    // lines below advance.
    const float bottom = static_cast<float>(y) + lineHeight * lines.size() + margin;
    // Texturing is off, so the box is plain colour; alpha 0.6 lets the frame show through it.
    glDisable(GL_TEXTURE_2D);
    glColor4f(0.0f, 0.0f, 0.0f, 0.6f);
    glBegin(GL_QUADS);
    glVertex2f(left, top);
    glVertex2f(right, top);
    glVertex2f(right, bottom);
    glVertex2f(left, bottom);
    glEnd();

    glEnable(GL_TEXTURE_2D);
    // Binds with GL_MODULATE.
    tzm::tSingleton<tzm::cTextureManager>::GetSingleton()->BindTexture(mTexture);
    // Alpha 1, so that with GL_MODULATE the texture's coverage alone decides how much each glyph
    // pixel shows.
    glColor4f(r, g, b, 1.0f);
    const float invW = 1.0f / static_cast<float>(mPageWidth);
    const float invH = 1.0f / static_cast<float>(mPageHeight);
    glBegin(GL_QUADS);
    float lineTop = static_cast<float>(y);
    for (const std::string& line : lines) {
        float pen = static_cast<float>(x);
        // Kerning is applied only between two characters of the same line, never before a line's
        // first.
        int32_t previous = 0;
        bool havePrevious = false;
        for (char c : line) {
            const int32_t code = Code(c);
            const tzm::cBitmapFont::CharInfo& info = mFont->GetChar(code);
            if (havePrevious) {
                pen += static_cast<float>(KerningBetween(*mFont, previous, code)) * scale;
            }
            // Glyph rectangles are clipped to the page, as the font's own
            // composition does.
            const int32_t x0 = std::clamp(info.x, 0, mPageWidth);
            const int32_t y0 = std::clamp(info.y, 0, mPageHeight);
            const int32_t x1 = std::clamp(info.x + info.width, 0, mPageWidth);
            const int32_t y1 = std::clamp(info.y + info.height, 0, mPageHeight);
            // A glyph whose rectangle is empty after clipping adds no quad but still advances the
            // pen below.
            if (x1 > x0 && y1 > y0) {
                const float gx = pen + static_cast<float>(info.xoffset) * scale;
                const float gy = lineTop + static_cast<float>(info.yoffset) * scale;
                // The quad's size comes from the clipped rectangle, so a glyph cut at the page
                // edge is drawn smaller instead of stretched.
                const float gw = static_cast<float>(x1 - x0) * scale;
                const float gh = static_cast<float>(y1 - y0) * scale;
                glTexCoord2f(x0 * invW, y0 * invH);
                glVertex2f(gx, gy);
                glTexCoord2f(x1 * invW, y0 * invH);
                glVertex2f(gx + gw, gy);
                glTexCoord2f(x1 * invW, y1 * invH);
                glVertex2f(gx + gw, gy + gh);
                glTexCoord2f(x0 * invW, y1 * invH);
                glVertex2f(gx, gy + gh);
            }
            pen += static_cast<float>(info.xadvance) * scale;
            previous = code;
            havePrevious = true;
        }
        lineTop += lineHeight;
    }
    glEnd();
}
