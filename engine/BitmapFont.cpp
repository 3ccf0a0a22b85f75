#include "BitmapFont.h"

#include "Singleton.h"
#include "TextureManager.h"

#include "ResourceFolder.h"

#include <stb_image.h>
#include <sys/stat.h>
#include <tinyxml.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace tzm {

namespace {

// The table holds one record for each code a byte can name when read
// unsigned; elements naming other codes are ignored, so a description can
// never grow the table or write outside it.
const int32_t kFirstCode = 0;
const int32_t kLastCode = 255;

bool InTable(int32_t code) {
    return code >= kFirstCode && code <= kLastCode;
}

int32_t CodeOf(char c) {
    return static_cast<int32_t>(static_cast<signed char>(c));
}

void PrintLine(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int32_t ClampToInt32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// Widths compared against maxWidth behave as 32-bit sums compared unsigned: a
// run that goes negative counts as too wide. Unsigned arithmetic wraps
// without the undefined behaviour of a signed overflow.
uint32_t AddWrapping(uint32_t width, int32_t kerning, int32_t advance) {
    return width + static_cast<uint32_t>(kerning) + static_cast<uint32_t>(advance);
}

const cBitmapFont::CharInfo kNoGlyph;

// Larger descriptions are refused rather than read: even a font with every
// kerning pair of a big character set stays far below this.
const size_t kMaxDescriptionBytes = 64u << 20;

// Reads a description the way TiXmlDocument::LoadFile does (CR LF and lone CR
// become LF) but without its ftell sizing, which gives a directory a length
// of LONG_MAX and an allocation that throws. Only regular files are read.
bool ReadDescription(const std::string& path, std::string* text) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        return false;
    }
    struct stat info;
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
        std::fclose(file);
        return false;
    }
    std::string raw;
    char chunk[65536];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        if (got > kMaxDescriptionBytes - raw.size()) {
            std::fclose(file);
            return false;
        }
        raw.append(chunk, got);
    }
    const bool ok = !std::ferror(file);
    std::fclose(file);
    if (!ok) {
        return false;
    }
    text->clear();
    text->reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\r') {
            text->push_back('\n');
            if (i + 1 < raw.size() && raw[i + 1] == '\n') {
                ++i;
            }
        } else {
            text->push_back(raw[i]);
        }
    }
    return true;
}

} // namespace

// --- loading ---

cBitmapFont::cBitmapFont(const std::string& filename)
    : mFilename(filename), mPageWidth(0), mPageHeight(0), mScaleW(0), mScaleH(0), mLineHeight(0),
      mBase(0), mCount(0) {
    for (int32_t code = kFirstCode; code <= kLastCode; ++code) {
        mChars[code].id = code;
    }

    TiXmlDocument document;
    std::string text;
    if (ReadDescription(filename, &text)) {
        document.Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    }
    if (text.empty() || document.Error()) {
        PrintLine("ERROR: Font not found!");
        return;
    }
    // A document of only comments or declarations has no root; like a root
    // without children it leaves the font empty, without a message.
    const TiXmlElement* root = document.FirstChildElement();
    if (!root || !root->FirstChild()) {
        return;
    }
    ParseNode(root->FirstChild());

    // The font decodes its own RGBA copy instead of borrowing the texture
    // manager's: that copy is released when the page texture is destroyed,
    // and decoding here keeps loading free of GL.
    const std::string pagePath = "data/" + mPageFile;
    int width = 0;
    int height = 0;
    int components = 0;
    std::string resolved;
    stbi_uc* decoded = nullptr;
    if (platform::ResolveDataPath(pagePath, &resolved) == platform::DATAPATH_OK) {
        decoded = stbi_load(resolved.c_str(), &width, &height, &components, 4);
    }
    if (!decoded || width <= 0 || height <= 0) {
        stbi_image_free(decoded);
        PrintLine("Error: Could not load bitmap font '" + pagePath + "'");
        return;
    }
    mPageWidth = width;
    mPageHeight = height;
    mPagePixels.assign(decoded, decoded + static_cast<size_t>(width) * height * 4);
    stbi_image_free(decoded);
    PrintLine("Font loaded successfully!");
}

cBitmapFont::~cBitmapFont() = default;

// Depth first in document order: an element, then its children, then its next
// sibling. Iterative, climbing back through parents, so that nesting depth
// costs no stack here.
void cBitmapFont::ParseNode(const TiXmlNode* node) {
    const TiXmlNode* const stop = node ? node->Parent() : nullptr;
    while (node) {
        if (const TiXmlElement* element = node->ToElement()) {
            HandleElement(element);
        }
        if (node->FirstChild()) {
            node = node->FirstChild();
            continue;
        }
        while (node && node != stop && !node->NextSibling()) {
            node = node->Parent();
        }
        if (!node || node == stop) {
            break;
        }
        node = node->NextSibling();
    }
}

void cBitmapFont::HandleElement(const TiXmlElement* element) {
    const std::string& name = element->ValueStr();
    const TiXmlAttribute* attribute = element->FirstAttribute();

    if (name == "common") {
        for (; attribute; attribute = attribute->Next()) {
            const std::string& key = attribute->NameTStr();
            if (key == "scaleW") {
                mScaleW = attribute->IntValue();
            } else if (key == "scaleH") {
                mScaleH = attribute->IntValue();
            } else if (key == "lineHeight") {
                mLineHeight = attribute->IntValue();
            } else if (key == "base") {
                mBase = attribute->IntValue();
            }
        }
    } else if (name == "page") {
        for (; attribute; attribute = attribute->Next()) {
            if (attribute->NameTStr() == "file") {
                mPageFile = attribute->ValueStr();
            }
        }
    } else if (name == "chars") {
        for (; attribute; attribute = attribute->Next()) {
            if (attribute->NameTStr() == "count") {
                mCount = attribute->IntValue();
            }
        }
    } else if (name == "char") {
        // The record is chosen by "id", which must come first: fields seen
        // before it would have no record to go to.
        if (!attribute || attribute->NameTStr() != "id" || !InTable(attribute->IntValue())) {
            return;
        }
        CharInfo& info = mChars[attribute->IntValue()];
        info.id = attribute->IntValue();
        static const struct {
            const char* name;
            int32_t CharInfo::*field;
        } kFields[] = {
            {"x", &CharInfo::x},
            {"y", &CharInfo::y},
            {"width", &CharInfo::width},
            {"height", &CharInfo::height},
            {"xoffset", &CharInfo::xoffset},
            {"yoffset", &CharInfo::yoffset},
            {"xadvance", &CharInfo::xadvance},
        };
        for (attribute = attribute->Next(); attribute; attribute = attribute->Next()) {
            for (const auto& f : kFields) {
                if (attribute->NameTStr() == f.name) {
                    info.*f.field = attribute->IntValue();
                }
            }
        }
    } else if (name == "kerning") {
        // "amount" applies to the pair named before it; an amount that comes
        // first, or a pair outside the table, is ignored.
        bool haveFirst = false;
        bool haveSecond = false;
        int32_t first = 0;
        int32_t second = 0;
        for (; attribute; attribute = attribute->Next()) {
            const std::string& key = attribute->NameTStr();
            if (key == "first") {
                first = attribute->IntValue();
                haveFirst = true;
            } else if (key == "second") {
                second = attribute->IntValue();
                haveSecond = true;
            } else if (key == "amount") {
                if (haveFirst && haveSecond && InTable(first) && InTable(second)) {
                    mChars[first].kerning[second] = attribute->IntValue();
                }
            }
        }
    }
}

// --- measuring ---

const cBitmapFont::CharInfo& cBitmapFont::GetChar(int32_t code) const {
    const auto found = mChars.find(code);
    return found == mChars.end() ? kNoGlyph : found->second;
}

int32_t cBitmapFont::Kerning(int32_t previous, int32_t code) const {
    const std::map<int32_t, int32_t>& pairs = GetChar(previous).kerning;
    const auto found = pairs.find(code);
    return found == pairs.end() ? 0 : found->second;
}

int32_t cBitmapFont::GetStringWidth(const std::string& s) const {
    int64_t width = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const int32_t code = CodeOf(s[i]);
        if (i > 0) {
            width += Kerning(CodeOf(s[i - 1]), code);
        }
        width += GetChar(code).xadvance;
    }
    return ClampToInt32(width);
}

int32_t cBitmapFont::GetStringHeight(const std::string& s, uint32_t maxWidth) const {
    int64_t lines = 1;
    uint32_t width = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const int32_t code = CodeOf(s[i]);
        // The previous character is the one just before in the string, also
        // across a line break.
        const int32_t kerning = i > 0 ? Kerning(CodeOf(s[i - 1]), code) : 0;
        const uint32_t next = AddWrapping(width, kerning, GetChar(code).xadvance);
        // The character that breaks the line is not carried onto the new one,
        // so a break on the last character still counts a further line.
        if (s[i] == '\n' || next > maxWidth) {
            ++lines;
            width = 0;
        } else {
            width = next;
        }
    }
    return ClampToInt32(lines * mLineHeight);
}

size_t cBitmapFont::Wrap(const std::string& s, uint32_t maxWidth, MODE mode) const {
    uint32_t width = 0;
    bool havePrevious = false;
    int32_t previous = 0;
    bool haveSpace = false;
    size_t space = 0;
    bool escape = false;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        // A backslash makes every later "n" a line break, as if "\n" had been
        // written out; it is not measured itself.
        if (c == '\\') {
            escape = true;
            continue;
        }
        if (c == '\n' || (escape && c == 'n')) {
            return i + 1;
        }
        if (c == ' ' && mode == MODE_WORD) {
            haveSpace = true;
            space = i;
        }
        const int32_t code = CodeOf(c);
        const int32_t kerning = havePrevious ? Kerning(previous, code) : 0;
        const uint32_t next = AddWrapping(width, kerning, GetChar(code).xadvance);
        if (next > maxWidth) {
            return haveSpace ? space : i;
        }
        width = next;
        previous = code;
        havePrevious = true;
    }
    return s.size();
}

// --- text caches ---

int32_t cBitmapFont::RenderTextToCache(const std::vector<std::string>& lines, const cColor& colour,
                                       const cVector2& size, HALIGN halign, VALIGN valign) {
    (void)colour;
    (void)valign;
    std::vector<uint8_t> cache;
    if (!ComposeText(lines, size, halign, &cache)) {
        return -1;
    }
    return tSingleton<cTextureManager>::GetSingleton()->CreateTexture(
        cache.data(), static_cast<int32_t>(size.x), static_cast<int32_t>(size.y), 1);
}

bool cBitmapFont::ComposeText(const std::vector<std::string>& lines, const cVector2& size,
                              HALIGN halign, std::vector<uint8_t>* cache) const {
    assert(cache && "cBitmapFont::ComposeText(): cache must not be null");
    // Checked before truncating: a float outside int range has no defined
    // conversion, and a zero or negative size has nothing to hold text.
    if (lines.empty() || !(size.x >= 1.0f && size.x < kMaxCacheSize + 1.0f) ||
        !(size.y >= 1.0f && size.y < kMaxCacheSize + 1.0f)) {
        return false;
    }
    const int64_t cacheW = static_cast<int64_t>(size.x);
    const int64_t cacheH = static_cast<int64_t>(size.y);
    cache->assign(static_cast<size_t>(cacheW * cacheH), 0);
    uint8_t* out = cache->data();
    const uint8_t* page = mPagePixels.empty() ? nullptr : mPagePixels.data();

    int64_t lineTop = 0;
    for (const std::string& line : lines) {
        const int32_t lineWidth = GetStringWidth(line);
        int64_t penX = 0;
        if (halign == HALIGN_CENTER) {
            penX = static_cast<int64_t>((size.x - static_cast<float>(lineWidth)) * 0.5f);
        } else if (halign == HALIGN_RIGHT) {
            penX = static_cast<int64_t>(size.x - static_cast<float>(lineWidth));
        }

        bool havePrevious = false;
        int32_t previous = 0;
        for (const char c : line) {
            // Leading spaces of a line that starts at the left edge are skipped.
            if (penX == 0 && c == ' ') {
                continue;
            }
            const int32_t code = CodeOf(c);
            const CharInfo& info = GetChar(code);
            const int32_t kerning = havePrevious ? Kerning(previous, code) : 0;
            if (info.width == 0) {
                // A glyph without pixels that still advances (a space) moves
                // the pen silently, so that the text drawn matches
                // GetStringWidth; a character with neither is reported.
                if (info.xadvance == 0) {
                    PrintLine("BitmapFont: WARNING, unable to draw character from string: " + line);
                    continue;
                }
                penX += kerning + info.xadvance;
                previous = code;
                havePrevious = true;
                continue;
            }

            const int64_t originX = penX + kerning;
            if (page && info.height > 0 && info.width > 0) {
                // The rectangle is clipped to the decoded page, whatever the
                // description says about the page's size.
                const int64_t row0 = std::max<int64_t>(info.y, 0);
                const int64_t row1 = std::min<int64_t>(int64_t(info.y) + info.height, mPageHeight);
                const int64_t col0 = std::max<int64_t>(info.x, 0);
                const int64_t col1 = std::min<int64_t>(int64_t(info.x) + info.width, mPageWidth);
                for (int64_t r = row0; r < row1; ++r) {
                    const int64_t dy = lineTop + info.yoffset + (r - info.y);
                    if (dy < 0 || dy >= cacheH) {
                        continue;
                    }
                    for (int64_t col = col0; col < col1; ++col) {
                        int64_t dx = originX + info.xoffset + (col - info.x);
                        if (dx < 0 && penX == 0) {
                            dx = 0;
                        }
                        // Clipped on each axis: a pixel past the right edge is
                        // dropped, not carried to the start of the next row.
                        if (dx < 0 || dx >= cacheW) {
                            continue;
                        }
                        const uint8_t alpha = page[(r * mPageWidth + col) * 4 + 3];
                        uint8_t& target = out[dy * cacheW + dx];
                        // Saturating: overlapping glyphs must not wrap
                        // around to a hole in the text.
                        target = static_cast<uint8_t>(std::min(255, target + alpha));
                    }
                }
            }
            penX = originX + info.xadvance;
            previous = code;
            havePrevious = true;
        }
        lineTop += mLineHeight;
    }
    return true;
}

} // namespace tzm
