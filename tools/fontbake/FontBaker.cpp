#include "FontBaker.h"

#include "Printable.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace fontbake {
namespace {

// FreeType's own words for its errors; Debian's build leaves FT_Error_String
// empty, so the table comes from the error list itself.
std::string FreeTypeMessage(FT_Error error) {
#undef FTERRORS_H_
#define FT_ERROR_START_LIST switch (FT_ERROR_BASE(error)) {
#define FT_ERRORDEF(e, v, s)                                                                       \
    case v:                                                                                        \
        return s;
#define FT_ERROR_END_LIST }
#include FT_ERRORS_H
    return "FreeType error " + std::to_string(error);
}

// One FreeType instance and its face, released on every way out.
struct FreeType {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ~FreeType() {
        if (face) {
            FT_Done_Face(face);
        }
        if (library) {
            FT_Done_FreeType(library);
        }
    }
};

uint32_t ReadBig32(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// FreeType drops a directory entry that lies outside the file and fails only
// if it needs that table, so a damaged directory could bake without, say, its
// kerning. A font whose directory points outside its bytes is damaged
// whichever table it is, and is refused as a whole.
bool CheckTableDirectory(const std::string& text, std::string* error) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const size_t size = text.size();
    const uint32_t version = size < 12 ? 0 : ReadBig32(bytes);
    if (version != 0x00010000u && version != 0x74727565u /* true */ &&
        version != 0x4F54544Fu /* OTTO */) {
        *error = "not a TrueType font";
        return false;
    }
    const size_t tables = size_t(bytes[4]) << 8 | bytes[5];
    if (tables > (size - 12) / 16) {
        *error = "damaged: the table directory runs past the end of the file";
        return false;
    }
    for (size_t i = 0; i < tables; ++i) {
        const unsigned char* entry = bytes + 12 + i * 16;
        const uint32_t offset = ReadBig32(entry + 8);
        const uint32_t length = ReadBig32(entry + 12);
        if (offset > size || length > size - offset) {
            *error = "damaged: table '" +
                     platform::Printable(std::string(reinterpret_cast<const char*>(entry), 4)) +
                     "' lies outside the file";
            return false;
        }
    }
    return true;
}

// A glyph's rectangle in pixels, y down from the baseline, as stb_truetype
// gives it: the outline's box scaled in float and rounded outwards.
struct Box {
    double x0, y0, x1, y1;
};

Box PixelBox(const FT_Outline& outline, float scale) {
    if (outline.n_points == 0) {
        return {0, 0, 0, 0};
    }
    FT_BBox box;
    FT_Outline_Get_CBox(&outline, &box);
    return {std::floor(static_cast<float>(box.xMin) * scale),
            std::floor(static_cast<float>(-box.yMax) * scale),
            std::ceil(static_cast<float>(box.xMax) * scale),
            std::ceil(static_cast<float>(-box.yMin) * scale)};
}

} // namespace

bool BakeFont(const std::string& bytes, const Options& options, BakedFont* out,
              std::string* error) {
    *out = BakedFont();
    if (!CheckTableDirectory(bytes, error)) {
        return false;
    }
    FreeType ft;
    FT_Error status = FT_Init_FreeType(&ft.library);
    if (status != 0) {
        *error = "cannot start FreeType: " + FreeTypeMessage(status);
        return false;
    }
    status = FT_New_Memory_Face(ft.library, reinterpret_cast<const FT_Byte*>(bytes.data()),
                                static_cast<FT_Long>(bytes.size()), 0, &ft.face);
    if (status != 0) {
        *error = "not a TrueType font: " + FreeTypeMessage(status);
        return false;
    }
    FT_Face face = ft.face;
    if (!FT_IS_SFNT(face) || !FT_IS_SCALABLE(face)) {
        *error = "not a TrueType font";
        return false;
    }
    if (!face->charmap || face->charmap->encoding != FT_ENCODING_UNICODE) {
        *error = "has no Unicode character map";
        return false;
    }
    // The vertical metrics of 'hhea', not those FreeType may prefer from
    // 'OS/2': data/fonts/ was baked with them.
    const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    if (!hhea || hhea->Ascender - hhea->Descender <= 0) {
        *error = "damaged: 'hhea' gives the font no height";
        return false;
    }
    const float scale =
        static_cast<float>(options.sizePx) / static_cast<float>(hhea->Ascender - hhea->Descender);
    out->base = static_cast<int>(std::lround(hhea->Ascender * scale));
    out->lineHeight =
        static_cast<int>(std::lround((hhea->Ascender - hhea->Descender + hhea->Line_Gap) * scale));
    out->pageWidth = options.pageWidth;

    // Unscaled and unhinted: the outline is scaled here, in float, as the
    // first bake was; FreeType's own sizing rounds to whole pixels per em.
    const FT_Int32 loadFlags = FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP;
    const auto load = [&](int code, FT_UInt index) {
        status = FT_Load_Glyph(face, index, loadFlags);
        if (status == 0 && face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
            status = FT_Err_Invalid_Glyph_Format;
        }
        if (status != 0) {
            *error = "damaged: glyph of character " + std::to_string(code) +
                     " cannot be loaded: " + FreeTypeMessage(status);
            return false;
        }
        return true;
    };

    // Shelf packing in code order with one pixel between glyphs, so that
    // linear filtering of the page never bleeds a neighbour in.
    const int padding = 1;
    const int pageWidth = options.pageWidth;
    std::vector<FT_UInt> indices;
    int penX = padding;
    int penY = padding;
    int shelfHeight = 0;
    for (int code = options.first; code <= options.last; ++code) {
        const FT_UInt index = FT_Get_Char_Index(face, static_cast<FT_ULong>(code));
        if (index == 0) {
            continue;
        }
        if (!load(code, index)) {
            return false;
        }
        const Box box = PixelBox(face->glyph->outline, scale);
        // Bounded before it becomes an int: a damaged outline may claim any size.
        if (box.x1 - box.x0 + 2 * padding > pageWidth) {
            *error = "glyph of character " + std::to_string(code) +
                     " is wider than the page; use a larger --width";
            return false;
        }
        if (box.y1 - box.y0 + 2 * padding > kMaxPageHeight || std::fabs(box.x0) > 1e6 ||
            std::fabs(box.y0) > 1e6) {
            *error = "damaged: glyph of character " + std::to_string(code) +
                     " is larger than a page can be";
            return false;
        }
        const double advance = std::lround(face->glyph->metrics.horiAdvance * scale);
        Glyph g = {code,
                   0,
                   0,
                   static_cast<int>(box.x1 - box.x0),
                   static_cast<int>(box.y1 - box.y0),
                   static_cast<int>(box.x0),
                   out->base + static_cast<int>(box.y0),
                   static_cast<int>(advance)};
        if (g.width <= 0 || g.height <= 0) {
            // Nothing to draw (a space): it only advances the pen.
            g.width = g.height = g.xoffset = g.yoffset = 0;
        } else {
            if (penX + g.width + padding > pageWidth) {
                penX = padding;
                penY += shelfHeight + padding;
                shelfHeight = 0;
            }
            g.x = penX;
            g.y = penY;
            penX += g.width + padding;
            shelfHeight = std::max(shelfHeight, g.height);
        }
        out->glyphs.push_back(g);
        indices.push_back(index);
    }
    out->pageHeight = 16;
    while (out->pageHeight < penY + shelfHeight + padding) {
        if (out->pageHeight >= kMaxPageHeight) {
            *error = "the glyphs need a page taller than " + std::to_string(kMaxPageHeight) +
                     " pixels; use a larger --width";
            return false;
        }
        out->pageHeight *= 2;
    }

    out->coverage.assign(static_cast<size_t>(pageWidth) * out->pageHeight, 0);
    for (size_t i = 0; i < out->glyphs.size(); ++i) {
        const Glyph& g = out->glyphs[i];
        if (g.width == 0) {
            continue;
        }
        if (!load(g.code, indices[i])) {
            return false;
        }
        // Into page pixels, y up from the rectangle's bottom edge, in 26.6.
        FT_Outline& outline = face->glyph->outline;
        const double left = g.xoffset;
        const double bottom = g.yoffset - out->base + g.height;
        for (int p = 0; p < outline.n_points; ++p) {
            FT_Vector& v = outline.points[p];
            v.x = std::lround((static_cast<float>(v.x) * scale - left) * 64.0);
            v.y = std::lround((static_cast<float>(v.y) * scale + bottom) * 64.0);
        }
        // Drawn straight into the page: the rasteriser clips to the
        // rectangle, and rectangles do not overlap.
        FT_Bitmap target = {};
        target.rows = static_cast<unsigned>(g.height);
        target.width = static_cast<unsigned>(g.width);
        target.pitch = pageWidth;
        target.buffer = &out->coverage[static_cast<size_t>(g.y) * pageWidth + g.x];
        target.num_grays = 256;
        target.pixel_mode = FT_PIXEL_MODE_GRAY;
        status = FT_Outline_Get_Bitmap(ft.library, &outline, &target);
        if (status != 0) {
            *error = "damaged: glyph of character " + std::to_string(g.code) +
                     " cannot be drawn: " + FreeTypeMessage(status);
            return false;
        }
    }

    if (FT_HAS_KERNING(face)) {
        for (size_t a = 0; a < out->glyphs.size(); ++a) {
            for (size_t b = 0; b < out->glyphs.size(); ++b) {
                FT_Vector delta = {0, 0};
                if (FT_Get_Kerning(face, indices[a], indices[b], FT_KERNING_UNSCALED, &delta) !=
                    0) {
                    continue;
                }
                const int amount = static_cast<int>(std::lround(delta.x * scale));
                if (amount != 0) {
                    out->kernings.push_back({out->glyphs[a].code, out->glyphs[b].code, amount});
                }
            }
        }
    }
    return true;
}

} // namespace fontbake
