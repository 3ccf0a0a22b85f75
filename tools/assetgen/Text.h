#pragma once
// Anti-aliased text from a TrueType file through stb_truetype. The engine's
// bitmap font serves the running demo; the generators only need coverage
// masks, which this gives them without an OpenGL context.
#include "Canvas.h"

#include <string>
#include <vector>

#include <stb_truetype.h>

namespace assetgen {

struct TextMask {
    Mask mask;
    // Row of the baseline inside the mask, and the pen advance of the whole run.
    int baseline = 0;
    float advance = 0.0f;
};

class Font {
  public:
    // Reads the file; prints one line naming it and returns false on failure.
    bool Load(const std::string& path);

    // A UTF-8 string set at pixelHeight (ascent to descent), with tracking
    // pixels added after every glyph. The mask leaves pad pixels on every side
    // for outlines and shadows.
    TextMask Render(const std::string& utf8, float pixelHeight, float tracking = 0.0f,
                    int pad = 16) const;
    float Measure(const std::string& utf8, float pixelHeight, float tracking = 0.0f) const;

  private:
    std::vector<unsigned char> mData;
    stbtt_fontinfo mInfo{};
};

} // namespace assetgen
