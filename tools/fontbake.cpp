// fontbake: bakes a TrueType font into a bitmap font, a BMFont-style XML
// description and one PNG page (white, coverage as alpha), with the font's
// kerning pairs. The description's page file is the name the engine loads as
// "data/" + name, so it is given relative to the data folder.
#include "RegularFile.h"

#include <stb_image_write.h>
#include <stb_truetype.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char kUsage[] =
    "usage: fontbake [options] FONT.ttf OUT.fnt OUT.png\n"
    "Bakes a TrueType font into a bitmap font: an XML description (OUT.fnt) and\n"
    "one page image (OUT.png, white glyphs with coverage as alpha), with the\n"
    "kerning pairs the font defines for the baked characters.\n"
    "\n"
    "options:\n"
    "  --size PX          pixel height of the font, ascent to descent (default 24)\n"
    "  --first CODE       first character code to bake (default 32)\n"
    "  --last CODE        last character code to bake (default 126)\n"
    "  --width PX         page width (default 256); the height is the smallest\n"
    "                     power of two that holds every glyph\n"
    "  --page-file NAME   page name written into the description, which the\n"
    "                     engine loads as data/NAME (default: OUT.png's file name)\n"
    "  --help             print this text\n";

struct Glyph {
    int code;
    int x, y, width, height;
    int xoffset, yoffset, xadvance;
};

// Fonts are a few megabytes; the bound only limits what a wrong path costs.
const size_t kMaxFontBytes = 256u << 20;

bool ParseInt(const char* text, int lo, int hi, int* value) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < lo || v > hi) {
        return false;
    }
    *value = static_cast<int>(v);
    return true;
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Attribute values are written between double quotes.
std::string XmlEscape(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

uint32_t ReadBig32(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// stb_truetype reads the table directory without checking it against the
// file; this makes sure the directory and every table it lists lie inside the
// bytes read. Table contents are still trusted.
bool LooksLikeTrueType(const std::vector<unsigned char>& bytes) {
    if (bytes.size() < 12) {
        return false;
    }
    const uint32_t version = ReadBig32(bytes.data());
    if (version != 0x00010000u && version != 0x74727565u /* true */ &&
        version != 0x4F54544Fu /* OTTO */) {
        return false;
    }
    const size_t tables = size_t(bytes[4]) << 8 | bytes[5];
    if (tables > (bytes.size() - 12) / 16) {
        return false;
    }
    for (size_t i = 0; i < tables; ++i) {
        const unsigned char* entry = &bytes[12 + i * 16];
        const uint32_t offset = ReadBig32(entry + 8);
        const uint32_t length = ReadBig32(entry + 12);
        if (offset > bytes.size() || length > bytes.size() - offset) {
            return false;
        }
    }
    return true;
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "fontbake: %s\n", message.c_str());
    return 1;
}

// An output written to a temporary file beside its final path, which it
// takes only on Commit: until then, and after any failure, nothing is left
// under the final name, and the temporary file is removed on destruction.
class cPendingFile {
  public:
    explicit cPendingFile(const std::string& path) : mPath(path) {}
    ~cPendingFile() {
        if (!mTempPath.empty()) {
            std::remove(mTempPath.c_str());
        }
    }
    // False, with reason set, when the bytes cannot all be written.
    bool Write(const std::string& bytes, std::string* reason) {
        std::string temp = mPath + ".XXXXXX";
        const int fd = mkstemp(temp.data());
        if (fd < 0) {
            *reason = std::strerror(errno);
            return false;
        }
        mTempPath = temp;
        // mkstemp makes the file private; the outputs get what fopen would give.
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
        FILE* file = fdopen(fd, "wb");
        if (!file) {
            *reason = std::strerror(errno);
            close(fd);
            return false;
        }
        const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        const int writeError = errno;
        const bool closed = std::fclose(file) == 0;
        if (!written || !closed) {
            *reason = std::strerror(written ? errno : writeError);
            return false;
        }
        return true;
    }
    bool Commit(std::string* reason) {
        if (std::rename(mTempPath.c_str(), mPath.c_str()) != 0) {
            *reason = std::strerror(errno);
            return false;
        }
        mTempPath.clear();
        return true;
    }

  private:
    std::string mPath;
    std::string mTempPath;
};

void AppendBytes(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                               static_cast<size_t>(size));
}

// printf into a string.
void Append(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string* out, const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (length >= static_cast<int>(sizeof line)) {
        std::vector<char> big(static_cast<size_t>(length) + 1);
        va_start(args, format);
        std::vsnprintf(big.data(), big.size(), format, args);
        va_end(args);
        out->append(big.data(), static_cast<size_t>(length));
    } else if (length > 0) {
        out->append(line, static_cast<size_t>(length));
    }
}

} // namespace

int main(int argc, char** argv) {
    int sizePx = 24;
    int first = 32;
    int last = 126;
    int pageWidth = 256;
    std::string pageFile;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        const bool takesValue = arg == "--size" || arg == "--first" || arg == "--last" ||
                                arg == "--width" || arg == "--page-file";
        if (takesValue) {
            if (i + 1 >= argc) {
                return Fail("option " + arg + " needs a value");
            }
            const char* value = argv[++i];
            bool ok = true;
            if (arg == "--size") {
                ok = ParseInt(value, 4, 512, &sizePx);
            } else if (arg == "--first") {
                ok = ParseInt(value, 0, 255, &first);
            } else if (arg == "--last") {
                ok = ParseInt(value, 0, 255, &last);
            } else if (arg == "--width") {
                ok = ParseInt(value, 16, 8192, &pageWidth);
            } else {
                pageFile = value;
            }
            if (!ok) {
                return Fail("bad value for " + arg + ": " + value);
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "fontbake: unknown option %s (see --help)\n", arg.c_str());
            return 2;
        } else {
            files.push_back(arg);
        }
    }
    if (files.size() != 3) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (first > last) {
        return Fail("--first is above --last");
    }
    const std::string& fontPath = files[0];
    const std::string& fntPath = files[1];
    const std::string& pngPath = files[2];
    if (pageFile.empty()) {
        pageFile = BaseName(pngPath);
    }

    // stb_truetype trusts the font's tables; the tool is meant for system
    // fonts, not for files from elsewhere.
    std::string fontText;
    std::string reason;
    if (!platform::ReadRegularFile(fontPath.c_str(), kMaxFontBytes, &fontText, &reason)) {
        return Fail(fontPath + ": " + reason);
    }
    const std::vector<unsigned char> fontBytes(fontText.begin(), fontText.end());
    stbtt_fontinfo font;
    if (!LooksLikeTrueType(fontBytes) || !stbtt_InitFont(&font, fontBytes.data(), 0)) {
        return Fail(fontPath + ": not a TrueType font");
    }
    const float scale = stbtt_ScaleForPixelHeight(&font, static_cast<float>(sizePx));
    int ascent = 0;
    int descent = 0;
    int lineGap = 0;
    stbtt_GetFontVMetrics(&font, &ascent, &descent, &lineGap);
    const int base = static_cast<int>(std::lround(ascent * scale));
    const int lineHeight = static_cast<int>(std::lround((ascent - descent + lineGap) * scale));

    // Shelf packing in code order with one pixel between glyphs, so that
    // linear filtering of the page never bleeds a neighbour in.
    const int padding = 1;
    std::vector<Glyph> glyphs;
    int penX = padding;
    int penY = padding;
    int shelfHeight = 0;
    for (int code = first; code <= last; ++code) {
        if (stbtt_FindGlyphIndex(&font, code) == 0) {
            continue;
        }
        int advance = 0;
        int bearing = 0;
        stbtt_GetCodepointHMetrics(&font, code, &advance, &bearing);
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        stbtt_GetCodepointBitmapBox(&font, code, scale, scale, &x0, &y0, &x1, &y1);
        Glyph g = {code,    0,  0,         x1 - x0,
                   y1 - y0, x0, base + y0, static_cast<int>(std::lround(advance * scale))};
        if (g.width <= 0 || g.height <= 0) {
            // Nothing to draw (a space): it only advances the pen.
            g.width = g.height = g.xoffset = g.yoffset = 0;
        } else {
            if (g.width + 2 * padding > pageWidth) {
                return Fail(fontPath + ": glyph " + std::to_string(code) +
                            " is wider than the page; use a larger --width");
            }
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
        glyphs.push_back(g);
    }
    int pageHeight = 16;
    while (pageHeight < penY + shelfHeight + padding) {
        pageHeight *= 2;
    }

    std::vector<unsigned char> coverage(static_cast<size_t>(pageWidth) * pageHeight, 0);
    for (const Glyph& g : glyphs) {
        if (g.width > 0) {
            stbtt_MakeCodepointBitmap(&font, &coverage[static_cast<size_t>(g.y) * pageWidth + g.x],
                                      g.width, g.height, pageWidth, scale, scale, g.code);
        }
    }
    std::vector<unsigned char> rgba(coverage.size() * 4);
    for (size_t i = 0; i < coverage.size(); ++i) {
        rgba[i * 4 + 0] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = 255;
        rgba[i * 4 + 3] = coverage[i];
    }
    std::string png;
    if (!stbi_write_png_to_func(AppendBytes, &png, pageWidth, pageHeight, 4, rgba.data(),
                                pageWidth * 4)) {
        return Fail(pngPath + ": cannot encode the page image");
    }

    struct Pair {
        int first, second, amount;
    };
    std::vector<Pair> pairs;
    for (const Glyph& a : glyphs) {
        for (const Glyph& b : glyphs) {
            const int amount = static_cast<int>(
                std::lround(stbtt_GetCodepointKernAdvance(&font, a.code, b.code) * scale));
            if (amount != 0) {
                pairs.push_back({a.code, b.code, amount});
            }
        }
    }

    std::string fnt;
    std::string* out = &fnt;
    // The engine reads "id" and "first", "second", "amount" in this order.
    Append(out, "<?xml version=\"1.0\"?>\n<font>\n");
    Append(out, "  <info face=\"%s\" size=\"%d\"/>\n", XmlEscape(BaseName(fontPath)).c_str(),
           sizePx);
    Append(out,
           "  <common lineHeight=\"%d\" base=\"%d\" scaleW=\"%d\" scaleH=\"%d\" pages=\"1\" "
           "packed=\"0\"/>\n",
           lineHeight, base, pageWidth, pageHeight);
    Append(out, "  <pages>\n    <page id=\"0\" file=\"%s\"/>\n  </pages>\n",
           XmlEscape(pageFile).c_str());
    Append(out, "  <chars count=\"%zu\">\n", glyphs.size());
    for (const Glyph& g : glyphs) {
        Append(out,
               "    <char id=\"%d\" x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" "
               "xoffset=\"%d\" yoffset=\"%d\" xadvance=\"%d\" page=\"0\" chnl=\"15\"/>\n",
               g.code, g.x, g.y, g.width, g.height, g.xoffset, g.yoffset, g.xadvance);
    }
    Append(out, "  </chars>\n  <kernings count=\"%zu\">\n", pairs.size());
    for (const Pair& p : pairs) {
        Append(out, "    <kerning first=\"%d\" second=\"%d\" amount=\"%d\"/>\n", p.first, p.second,
               p.amount);
    }
    Append(out, "  </kernings>\n</font>\n");

    // Both files are complete before either takes its name: a description
    // without its page, or a page left behind by a description that could
    // not be written, is no font.
    cPendingFile pageOut(pngPath);
    cPendingFile descriptionOut(fntPath);
    if (!pageOut.Write(png, &reason)) {
        return Fail(pngPath + ": cannot write the page image: " + reason);
    }
    if (!descriptionOut.Write(fnt, &reason)) {
        return Fail(fntPath + ": cannot write the description: " + reason);
    }
    if (!pageOut.Commit(&reason)) {
        return Fail(pngPath + ": cannot write the page image: " + reason);
    }
    if (!descriptionOut.Commit(&reason)) {
        std::remove(pngPath.c_str());
        return Fail(fntPath + ": cannot write the description: " + reason);
    }
    return 0;
}
