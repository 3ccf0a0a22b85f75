#pragma once
// Baking a TrueType (or OpenType) font into a bitmap font: one page of
// coverage (0..255 per pixel), the glyphs' rectangles on it and their metrics,
// and the kerning pairs the font's 'kern' table gives for the baked
// characters. From bytes in memory to values: no files, so that it can be
// fuzzed; fontbake's main writes the PNG page and the XML description.
//
// The font may be damaged or hostile: it is read through FreeType, which
// checks what it reads, and the table directory is checked against the
// bytes before that. A glyph that does not fit the page, or a page taller
// than kMaxPageHeight, is refused rather than allocated.
//
// Sizes follow stb_truetype's conventions, in which data/fonts/ was first
// baked: the pixel height spans the hhea ascender to descender, and a glyph's
// rectangle is its outline's bounding box, scaled, rounded outwards to pixels.
// No hinting. Thread-safe: each call has its own FreeType instance.
#include <string>
#include <vector>

namespace fontbake {

struct Options {
    int sizePx = 24;     // ascent to descent
    int first = 32;      // first character code
    int last = 126;      // last character code
    int pageWidth = 256; // the height is the smallest power of two that holds every glyph
};

const int kMaxPageHeight = 8192;

struct Glyph {
    int code;
    int x, y, width, height; // on the page; 0 by 0 for a glyph with no ink (a space)
    int xoffset, yoffset, xadvance;
};

struct Kerning {
    int first, second, amount; // character codes; amount in pixels
};

struct BakedFont {
    int lineHeight = 0;
    int base = 0; // the baseline, in pixels from the top of a line
    int pageWidth = 0;
    int pageHeight = 0;
    std::vector<unsigned char> coverage; // pageWidth * pageHeight, rows top to bottom
    std::vector<Glyph> glyphs;           // in code order; codes the font lacks are left out
    std::vector<Kerning> kernings;
};

// Bakes the font in bytes. On failure returns false and sets *error to a
// phrase that reads after "FONT: " on a one-line message ("not a TrueType
// font", "glyph of character 65 cannot be loaded: invalid outline", ...);
// *out is then unspecified.
bool BakeFont(const std::string& bytes, const Options& options, BakedFont* out, std::string* error);

} // namespace fontbake
