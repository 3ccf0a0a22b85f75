// Fuzz target for fontbake's baking: any bytes either bake into glyphs that
// lie on their page or come back as one line, without crashes in the font
// library, reads outside the font or pages beyond the stated size.
#include "FontBaker.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    fontbake::Options options;
    fontbake::BakedFont baked;
    std::string error;
    if (!fontbake::BakeFont(bytes, options, &baked, &error)) {
        if (error.empty() || error.find('\n') != std::string::npos)
            __builtin_trap();
        return 0;
    }
    if (baked.pageWidth != options.pageWidth || baked.pageHeight > fontbake::kMaxPageHeight ||
        baked.coverage.size() != static_cast<size_t>(baked.pageWidth) * baked.pageHeight)
        __builtin_trap();
    for (const fontbake::Glyph& g : baked.glyphs) {
        if (g.x < 0 || g.y < 0 || g.width < 0 || g.height < 0 || g.x + g.width > baked.pageWidth ||
            g.y + g.height > baked.pageHeight)
            __builtin_trap();
    }
    return 0;
}
