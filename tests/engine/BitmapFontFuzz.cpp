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
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::filesystem::path gDir;

void RemoveDir() {
    std::error_code ignored;
    std::filesystem::remove_all(gDir, ignored);
}

// The font finds its page relative to the working directory, so the target
// works inside a folder of its own. libFuzzer reads its arguments only after
// LLVMFuzzerInitialize, so paths given relative to where the target was
// started (corpus folders, seed files, artifacts) are made absolute here,
// before the move; without a prefix, artifacts go where they would have gone.
std::vector<std::string> gArgs;
std::vector<char*> gArgv;

void AnchorRelativePaths(int* argc, char*** argv) {
    const std::string cwd = std::filesystem::current_path().string() + "/";
    auto anchored = [&](const std::string& path) {
        return path.empty() || path[0] == '/' ? path : cwd + path;
    };
    const char* const kPathFlags[] = {
        "-artifact_prefix=",    "-exact_artifact_path=", "-dict=",
        "-merge_control_file=", "-features_dir=",        "-stop_file="};
    bool haveArtifactPath = false;
    for (int i = 0; i < *argc; ++i) {
        std::string arg = (*argv)[i];
        if (i > 0 && !arg.empty() && arg[0] != '-') {
            arg = anchored(arg);
        }
        for (const char* flag : kPathFlags) {
            const size_t length = std::strlen(flag);
            if (arg.compare(0, length, flag) == 0) {
                arg = flag + anchored(arg.substr(length));
                haveArtifactPath |= std::strstr(flag, "artifact") != nullptr;
            }
        }
        gArgs.push_back(arg);
    }
    if (!haveArtifactPath) {
        gArgs.push_back("-artifact_prefix=" + cwd);
    }
    for (std::string& arg : gArgs) {
        gArgv.push_back(arg.data());
    }
    gArgv.push_back(nullptr);
    *argc = static_cast<int>(gArgs.size());
    *argv = gArgv.data();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    AnchorRelativePaths(argc, argv);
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
