#pragma once
// Small inputs for the texture and pass tests: a PNG encoder that writes every
// kind the decoder must handle (grey, grey + alpha, RGB, RGBA, palette with or
// without transparency, 16-bit samples, Adam7 interlacing), a per-process
// scratch folder, and read-back of a GL texture's level 0.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fixtures {

struct PngImage {
    int width = 0;
    int height = 0;
    // PNG colour types: 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA.
    int colourType = 2;
    int bitDepth = 8; // 8, or 16 for every type but palette
    bool interlaced = false;
    // Row after row of samples without filter bytes; 16-bit samples big-endian.
    std::vector<uint8_t> samples;
    std::vector<uint8_t> palette;      // RGB triples (type 3)
    std::vector<uint8_t> transparency; // tRNS alpha per palette entry (type 3)
};

// A valid PNG file (stored deflate blocks, filter type 0 on every row).
std::vector<uint8_t> EncodePng(const PngImage& image);

// A valid 8-bit grey PNG of width x height, every sample 0, compressed as
// long runs, so that a picture of many megapixels is a file of kilobytes
// (16385 x 16 is under 2 KB). With headerOnly, the signature and IHDR alone:
// a file that claims the size but that no decoder can read.
std::vector<uint8_t> EncodeBlankPng(int width, int height, bool headerOnly = false);

// A fresh folder under the system's temporary folder, removed with its files
// when the object goes.
class ScratchFolder {
  public:
    ScratchFolder();
    ~ScratchFolder();
    const std::string& path() const { return mPath; }
    // Writes bytes to path()/name and returns the full path.
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const;
    std::string Write(const std::string& name, const std::string& text) const;

  private:
    std::string mPath;
};

// Level 0 of a GL texture as RGBA bytes, rows in the order they were uploaded.
std::vector<uint8_t> ReadTextureRGBA(uint32_t glTexture);

// A texture of width x height made through the texture manager from a colour
// per pixel (x right, y down from the first row), opaque.
struct Rgb {
    uint8_t r, g, b;
};
int32_t CreatePatternTexture(int width, int height, const std::function<Rgb(int x, int y)>& colour);

// A colour per pixel that differs in every channel between neighbours, for
// window-sized textures; and the clear colour the pass tests start from.
Rgb Pattern(int x, int y);
extern const Rgb kClear;
// Clears the renderer's window to kClear.
void ClearWindow();

// Compares a top-down RGB read-back with the colour expected at each pixel;
// channels may differ by tolerance. An empty string when all match, else the
// count of differing pixels and the first of them.
std::string CompareRGB(const std::vector<uint8_t>& rgb, int width, int height,
                       const std::function<Rgb(int x, int y)>& expected, int tolerance);

} // namespace fixtures
