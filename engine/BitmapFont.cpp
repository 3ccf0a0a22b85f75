#include "BitmapFont.h"

#include "Messages.h"
#include "RegularFile.h"
#include "Singleton.h"
#include "TextureManager.h"

#include "Printable.h"
#include "ResourceFolder.h"

#include <stb_image.h>
#include <tinyxml.h>

#include <algorithm>
#include <cassert>
#include <cctype>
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
    PrintMessage(line);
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

// TinyXML parses (and frees) nested elements by recursion, so a deep enough
// description overflows the stack. Real fonts nest three levels (font, chars,
// char); this is far above any of them and far below what the stack holds.
const int kMaxNesting = 1000;

// How deep TinyXML would nest the elements of text, at most: it counts like
// TinyXML's own parser, skipping comments, CDATA, declarations and quoted
// attribute values (which may hold '<', '>' and "/>"), so that no text can
// nest deeper than it says. Stops counting once past limit.
int NestingDepth(const std::string& text, int limit) {
    int depth = 0;
    int deepest = 0;
    size_t i = 0;
    const size_t n = text.size();
    auto skipPast = [&](size_t from, const char* end) {
        const size_t at = text.find(end, from);
        return at == std::string::npos ? n : at + std::strlen(end);
    };
    while (i < n && deepest <= limit) {
        i = text.find('<', i);
        if (i == std::string::npos) {
            break;
        }
        if (text.compare(i, 4, "<!--") == 0) {
            i = skipPast(i + 4, "-->");
        } else if (text.compare(i, 9, "<![CDATA[") == 0) {
            i = skipPast(i + 9, "]]>");
        } else if (text.compare(i, 2, "</") == 0) {
            depth = std::max(0, depth - 1);
            i = skipPast(i + 2, ">");
        } else {
            const unsigned char first = i + 1 < n ? static_cast<unsigned char>(text[i + 1]) : 0;
            // TinyXML starts an element at a letter, '_' or any byte above
            // ASCII; anything else (declarations, "<!", "<1") ends at '>'.
            if (!(std::isalpha(first) || first == '_' || first >= 0x80)) {
                i = skipPast(i + 1, ">");
                continue;
            }
            bool afterEquals = false;
            bool closed = false;
            char last = 0;
            for (++i; i < n; ++i) {
                const char c = text[i];
                if ((c == '"' || c == '\'') && afterEquals) {
                    const size_t quote = text.find(c, i + 1);
                    i = quote == std::string::npos ? n : quote;
                    afterEquals = false;
                    last = c;
                    continue;
                }
                if (c == '>') {
                    closed = true;
                    break;
                }
                if (c == '=') {
                    afterEquals = true;
                } else if (!std::isspace(static_cast<unsigned char>(c))) {
                    afterEquals = false;
                }
                if (!std::isspace(static_cast<unsigned char>(c))) {
                    last = c;
                }
            }
            if (closed && last != '/') {
                ++depth;
                deepest = std::max(deepest, depth);
            }
            ++i;
        }
    }
    return deepest;
}

// The other two forms of the same font description, which this reader does
// not take: a text form whose lines start with a tag word ("info face=...")
// and a binary form that starts with "BMF".
const char* OtherFormName(const std::string& text) {
    size_t i = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    if (text.compare(i, 3, "BMF") == 0) {
        return "binary";
    }
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    for (const char* word : {"info", "common", "page", "chars", "char", "kernings", "kerning"}) {
        const size_t length = std::strlen(word);
        if (text.compare(i, length, word) == 0 && i + length < text.size() &&
            std::isspace(static_cast<unsigned char>(text[i + length]))) {
            return "text";
        }
    }
    return nullptr;
}

// Reads a description the way TiXmlDocument::LoadFile does (CR LF and lone CR
// become LF) but only from a regular file (a FIFO would block the open, and
// LoadFile sizes a folder as LONG_MAX bytes), and says why it cannot.
bool ReadDescription(const std::string& path, std::string* text, std::string* reason) {
    std::string raw;
    if (!platform::ReadRegularFile(path.c_str(), kMaxDescriptionBytes, &raw, reason)) {
        return false;
    }
    if (raw.empty()) {
        *reason = "is empty";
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

    std::string text;
    std::string reason;
    if (!ReadDescription(filename, &text, &reason)) {
        // The line of old for a file that is not there; a file that is there
        // but cannot be used says why instead.
        if (reason.compare(0, 11, "cannot open") == 0) {
            PrintLine("ERROR: Font not found! " + filename + ": " + reason);
        } else {
            PrintLine("ERROR: Font " + filename + ": " + reason);
        }
        return;
    }
    if (const char* form = OtherFormName(text)) {
        PrintLine("ERROR: Font " + filename + ": is in the " + form +
                  " form; only the XML form is read");
        return;
    }
    if (NestingDepth(text, kMaxNesting) > kMaxNesting) {
        PrintLine("ERROR: Font " + filename + ": elements nest deeper than " +
                  std::to_string(kMaxNesting) + " levels");
        return;
    }
    TiXmlDocument document;
    document.Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    if (document.Error()) {
        PrintLine("ERROR: Font " + filename + ": not well-formed XML (" + document.ErrorDesc() +
                  " line " + std::to_string(document.ErrorRow()) + ")");
        return;
    }
    // A document of only comments or declarations has no root; like a root
    // without children it leaves the font empty, without a message.
    const TiXmlElement* root = document.FirstChildElement();
    if (!root || !root->FirstChild()) {
        return;
    }
    ParseNode(root->FirstChild());
    // Glyphs say which page they are on, but only one page is loaded: those
    // on the others would draw pieces of the wrong image.
    if (mPageIds.size() > 1) {
        PrintLine("BitmapFont: WARNING, " + filename + " has " + std::to_string(mPageIds.size()) +
                  " pages; only the last, '" +
                  platform::Printable(mPageFile, platform::kMaxPrintedPathBytes) +
                  "', is used, so glyphs on the others draw wrong");
    }

    // The font decodes its own RGBA copy instead of borrowing the texture
    // manager's: that copy is released when the page texture is destroyed,
    // and decoding here keeps loading free of GL.
    const std::string pagePath = "data/" + mPageFile;
    int width = 0;
    int height = 0;
    int components = 0;
    stbi_uc* decoded = nullptr;
    std::string tooLarge;
    std::string page;
    // Measured from its header before the decoder allocates for it, as the
    // texture manager does; the GL's limit is checked when it is uploaded.
    if (platform::ReadDataFile(pagePath, kMaxImageFileBytes, &page)) {
        const stbi_uc* bytes = reinterpret_cast<const stbi_uc*>(page.data());
        const int length = static_cast<int>(page.size());
        if (stbi_info_from_memory(bytes, length, &width, &height, &components)) {
            tooLarge = ImageSizeProblem(pagePath, width, height, 0);
            if (tooLarge.empty()) {
                decoded = stbi_load_from_memory(bytes, length, &width, &height, &components, 4);
            }
        }
    }
    if (!decoded || width <= 0 || height <= 0 ||
        !ImageSizeProblem(pagePath, width, height, 0).empty()) {
        stbi_image_free(decoded);
        // The page's name comes from the description: any bytes, any length.
        PrintLine(tooLarge.empty()
                      ? "Error: Could not load bitmap font '" +
                            platform::Printable(pagePath, platform::kMaxPrintedPathBytes) + "'"
                      : "Error: Could not load bitmap font " +
                            platform::Printable(tooLarge, platform::kMaxPrintedPathBytes + 128));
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
        // A page without an id is page 0, as in a one-page font.
        int32_t pageId = 0;
        bool named = false;
        for (; attribute; attribute = attribute->Next()) {
            if (attribute->NameTStr() == "id") {
                pageId = attribute->IntValue();
            } else if (attribute->NameTStr() == "file") {
                mPageFile = attribute->ValueStr();
                named = true;
            }
        }
        if (named) {
            mPageIds.insert(pageId);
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
                // Summed in 64 bits: two 32-bit amounts from the file can
                // overflow 32.
                penX += static_cast<int64_t>(kerning) + info.xadvance;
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
