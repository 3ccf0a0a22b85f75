/*
 * Turns UTF-8 text into anti-aliased coverage masks through stb_truetype. Load reads the whole
 * font file into mData and initialises mInfo over those bytes, so a Font must be loaded before
 * Measure or Render. Measure sums scaled advances, kerning and tracking; Render calls Measure to
 * size the mask and then walks the same advances, drawing each glyph at its sub-pixel pen
 * position.
 */
#include "Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace assetgen {

namespace {

// Reads the lead byte for the sequence length and folds in the low 6 bits of each following byte,
// e.g. 0xC3 0xA9 gives 0x03 then (0x03 << 6) | 0x29 = 0xE9; following bytes are not checked, and a
// sequence cut short by the end of the string ends decoding there.
std::vector<int> DecodeUtf8(const std::string& s) {
    std::vector<int> out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        int cp = c;
        size_t extra = 0;
        if (c >= 0xF0) {
            cp = c & 0x07;
            extra = 3;
        } else if (c >= 0xE0) {
            cp = c & 0x0F;
            extra = 2;
        } else if (c >= 0xC0) {
            cp = c & 0x1F;
            extra = 1;
        }
        if (extra >= s.size() - i) {
            break;
        }
        for (size_t k = 1; k <= extra; ++k) {
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        }
        out.push_back(cp);
        i += extra + 1;
    }
    return out;
}

} // namespace

bool Font::Load(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        std::fprintf(stderr, "%s: cannot open the font (is fonts-dejavu-core installed?)\n",
                     path.c_str());
        return false;
    }
    std::vector<unsigned char> data;
    unsigned char buffer[65536];
    size_t n;
    // Reads in 64 KiB chunks until fread returns 0.
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        data.insert(data.end(), buffer, buffer + n);
    }
    std::fclose(file);
    // stb_truetype keeps a pointer into the font bytes, so they stay in mData for the Font's life.
    mData = std::move(data);
    if (mData.empty() ||
        !stbtt_InitFont(&mInfo, mData.data(), stbtt_GetFontOffsetForIndex(mData.data(), 0))) {
        std::fprintf(stderr, "%s: not a TrueType font\n", path.c_str());
        mData.clear();
        return false;
    }
    return true;
}

float Font::Measure(const std::string& utf8, float pixelHeight, float tracking) const {
    const float scale = stbtt_ScaleForPixelHeight(&mInfo, pixelHeight);
    const std::vector<int> cps = DecodeUtf8(utf8);
    float pen = 0.0f;
    for (size_t i = 0; i < cps.size(); ++i) {
        int advance = 0, lsb = 0;
        stbtt_GetCodepointHMetrics(&mInfo, cps[i], &advance, &lsb);
        pen += advance * scale;
        // Kerning and tracking are added only between two glyphs, so one glyph measures its
        // advance alone.
        if (i + 1 < cps.size()) {
            pen += stbtt_GetCodepointKernAdvance(&mInfo, cps[i], cps[i + 1]) * scale + tracking;
        }
    }
    return pen;
}

TextMask Font::Render(const std::string& utf8, float pixelHeight, float tracking, int pad) const {
    const float scale = stbtt_ScaleForPixelHeight(&mInfo, pixelHeight);
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&mInfo, &ascent, &descent, &gap);
    // Both rounded up so the mask is tall enough for the full ascent and descent.
    const int ascentPx = static_cast<int>(std::ceil(ascent * scale));
    const int descentPx = static_cast<int>(std::ceil(-descent * scale));
    const float width = Measure(utf8, pixelHeight, tracking);

    TextMask out;
    out.advance = width;
    out.baseline = pad + ascentPx;
    out.mask =
        Mask(static_cast<int>(std::ceil(width)) + 2 * pad + 2, ascentPx + descentPx + 2 * pad);

    const std::vector<int> cps = DecodeUtf8(utf8);
    float pen = static_cast<float>(pad);
    std::vector<unsigned char> glyph;
    for (size_t i = 0; i < cps.size(); ++i) {
        // The fractional part of the pen is passed as a sub-pixel shift, and the glyph is placed
        // at the floor, so its ink starts at the exact pen position.
        const float shiftX = pen - std::floor(pen);
        int x0, y0, x1, y1;
        stbtt_GetCodepointBitmapBoxSubpixel(&mInfo, cps[i], scale, scale, shiftX, 0.0f, &x0, &y0,
                                            &x1, &y1);
        const int gw = x1 - x0;
        const int gh = y1 - y0;
        // Glyphs with no ink, such as spaces, only advance the pen.
        if (gw > 0 && gh > 0) {
            glyph.assign(static_cast<size_t>(gw) * gh, 0);
            stbtt_MakeCodepointBitmapSubpixel(&mInfo, glyph.data(), gw, gh, gw, scale, scale,
                                              shiftX, 0.0f, cps[i]);
            const int ox = static_cast<int>(std::floor(pen)) + x0;
            const int oy = out.baseline + y0;
            for (int y = 0; y < gh; ++y) {
                for (int x = 0; x < gw; ++x) {
                    const int mx = ox + x;
                    const int my = oy + y;
                    // Ink that falls outside the mask is dropped.
                    if (mx < 0 || my < 0 || mx >= out.mask.width || my >= out.mask.height) {
                        continue;
                    }
                    float& a = out.mask.a[static_cast<size_t>(my) * out.mask.width + mx];
                    // Max, not sum: touching glyphs must not darken their seam.
                    a = std::max(a, glyph[static_cast<size_t>(y) * gw + x] / 255.0f);
                }
            }
        }
        int advance = 0, lsb = 0;
        stbtt_GetCodepointHMetrics(&mInfo, cps[i], &advance, &lsb);
        // The pen advance repeats Measure's so that the advance reported matches where the glyphs
        // were drawn.
        pen += advance * scale;
        if (i + 1 < cps.size()) {
            pen += stbtt_GetCodepointKernAdvance(&mInfo, cps[i], cps[i + 1]) * scale + tracking;
        }
    }
    return out;
}

} // namespace assetgen
