#pragma once
// A bitmap font read from a BMFont-style XML description and one page image.
// It measures strings (one-line width, wrapped height, where the first line
// ends) and composes lines of text on the processor into a one-byte-per-pixel
// coverage image, which it hands to the texture manager as a new texture.
//
// Loading needs no GL context: the description is parsed with TinyXML and the
// page is decoded with stb_image into the font's own RGBA copy, kept for the
// font's whole life. Only RenderTextToCache touches GL (through the texture
// manager singleton). Main thread only.
//
// Character codes are the bytes of a string taken as signed 8-bit numbers, so
// bytes 128..255 look up codes -128..-1. The glyph table holds codes 0..255;
// description elements naming other codes are ignored.
//
// It does NOT keep the textures it makes (they belong to the texture manager),
// does NOT draw them, and ignores the colour and vertical alignment it is given.
// Load problems are printed as one line on standard output and leave a usable
// font: an unreadable description gives one whose every width and height is 0.
#include "Color.h"
#include "Vector2.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

class TiXmlNode;
class TiXmlElement;

namespace tzm {

class cBitmapFont {
  public:
    enum HALIGN { HALIGN_LEFT = 0, HALIGN_CENTER = 1, HALIGN_RIGHT = 2 };
    // Accepted and ignored by RenderTextToCache.
    enum VALIGN { VALIGN_TOP = 0, VALIGN_CENTER = 1, VALIGN_BOTTOM = 2 };
    // Wrap breaks at the last space (MODE_WORD) or at the character that no
    // longer fits (any other value).
    enum MODE { MODE_WORD = 0, MODE_CHARACTER = 1 };

    class CharInfo {
      public:
        int32_t id = 0;
        int32_t x = 0, y = 0;
        // A glyph of width 0 has no pixels to draw.
        int32_t width = 0, height = 0;
        // Where the glyph's top-left goes, relative to the pen and the line top.
        int32_t xoffset = 0, yoffset = 0;
        int32_t xadvance = 0;
        // Amount added to the pen before drawing the character of the key when
        // it directly follows this one.
        std::map<int32_t, int32_t> kerning;
    };

    // Loads the description at filename (path as given) and the page image at
    // "data/" + the page file it names, relative to the working directory.
    // One line names the file when it cannot be used: missing, not a regular
    // file, over 64 MiB, in the text or binary form of the format instead of
    // XML, nested deeper than 1000 levels, or not well-formed. A description
    // with several pages loads only the last, and says so.
    explicit cBitmapFont(const std::string& filename);
    ~cBitmapFont();
    cBitmapFont(const cBitmapFont&) = delete;
    cBitmapFont& operator=(const cBitmapFont&) = delete;

    // Width in pixels of s set on one line: advances plus kerning.
    int32_t GetStringWidth(const std::string& s) const;
    // Height in pixels of s wrapped at maxWidth: lines x line height.
    int32_t GetStringHeight(const std::string& s, uint32_t maxWidth) const;
    // Number of leading characters of s that form its first line.
    size_t Wrap(const std::string& s, uint32_t maxWidth, MODE mode) const;
    int32_t GetPixelSize() const { return mLineHeight; }
    const std::string& GetFilename() const { return mFilename; }

    // Composes lines (row 0 at the top) into a new texture of size's width x
    // height: white, with the coverage as alpha. -1 for no lines or a size
    // outside 1..kMaxCacheSize. Needs the texture manager singleton.
    int32_t RenderTextToCache(const std::vector<std::string>& lines, const cColor& colour,
                              const cVector2& size, HALIGN halign, VALIGN valign);
    // The composition of RenderTextToCache without GL: cache receives width x
    // height coverage bytes, row 0 at the top. False, with cache untouched,
    // under the same conditions that give -1 there.
    bool ComposeText(const std::vector<std::string>& lines, const cVector2& size, HALIGN halign,
                     std::vector<uint8_t>* cache) const;

    // Page image as decoded: RGBA rows of GetPageWidth() pixels, or empty.
    const std::vector<uint8_t>& GetPagePixels() const { return mPagePixels; }
    int32_t GetPageWidth() const { return mPageWidth; }
    int32_t GetPageHeight() const { return mPageHeight; }
    // The record of code, or an all-zero record when the table has none.
    const CharInfo& GetChar(int32_t code) const;

    static const int32_t kMaxCacheSize = 16384;

  private:
    void ParseNode(const TiXmlNode* node);
    void HandleElement(const TiXmlElement* element);
    int32_t Kerning(int32_t previous, int32_t code) const;

    std::string mFilename;
    std::string mPageFile;
    // The decoded page, RGBA, rows of mPageWidth pixels; empty when there is
    // none. Glyph rectangles are clipped to it, whatever mScaleW says.
    std::vector<uint8_t> mPagePixels;
    int32_t mPageWidth;
    int32_t mPageHeight;
    int32_t mScaleW;
    int32_t mScaleH;
    int32_t mLineHeight;
    int32_t mBase;
    int32_t mCount;
    // Ids of the "page" elements that name a file; only the last file is loaded.
    std::set<int32_t> mPageIds;
    std::map<int32_t, CharInfo> mChars;
};

} // namespace tzm
