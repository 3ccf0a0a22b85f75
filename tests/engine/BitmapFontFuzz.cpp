// Fuzzes the bitmap-font description reader through a real file, then
// measures and composes text with whatever metrics it read, against a small
// page image, so that glyph rectangles and pens from the file are exercised
// too. Needs no GL: composing stops short of the upload.
#include "BitmapFont.h"

#include <stb_image_write.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::filesystem::path gDir;

void RemoveDir() {
    std::error_code ignored;
    std::filesystem::remove_all(gDir, ignored);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string pattern = (std::filesystem::temp_directory_path() / "font_fuzz_XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::abort();
    }
    gDir = pattern;
    std::atexit(RemoveDir);
    std::filesystem::create_directory(gDir / "data");
    // The page the seeds name: 16 x 16, alpha rising along each row.
    std::vector<uint8_t> rgba(16 * 16 * 4, 255);
    for (int i = 0; i < 16 * 16; ++i) {
        rgba[i * 4 + 3] = static_cast<uint8_t>(i * 37);
    }
    if (!stbi_write_png((gDir / "data" / "p.png").c_str(), 16, 16, 4, rgba.data(), 16 * 4)) {
        std::abort();
    }
    std::filesystem::current_path(gDir);
    // Every load prints a line; thousands of runs a second would flood the log.
    if (!std::freopen("/dev/null", "w", stdout)) {
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* file = std::fopen("input.fnt", "wb");
    if (!file) {
        std::abort();
    }
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    tzm::cBitmapFont font("input.fnt");
    const std::vector<std::string> lines = {"AV a", "  VA\\n\xC8 ", "", "a\nA"};
    for (const std::string& line : lines) {
        font.GetStringWidth(line);
        font.GetStringHeight(line, 7);
        font.GetStringHeight(line, 0xFFFFFFFFu);
        font.Wrap(line, 9, tzm::cBitmapFont::MODE_WORD);
        font.Wrap(line, 9, tzm::cBitmapFont::MODE_CHARACTER);
    }
    std::vector<uint8_t> cache;
    font.ComposeText(lines, tzm::cVector2(24.0f, 20.0f), tzm::cBitmapFont::HALIGN_LEFT, &cache);
    font.ComposeText(lines, tzm::cVector2(7.0f, 33.0f), tzm::cBitmapFont::HALIGN_CENTER, &cache);
    font.ComposeText(lines, tzm::cVector2(5.0f, 3.0f), tzm::cBitmapFont::HALIGN_RIGHT, &cache);
    return 0;
}
