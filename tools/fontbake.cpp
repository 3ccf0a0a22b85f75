// fontbake: bakes a TrueType font into a bitmap font, a BMFont-style XML
// description and one PNG page (white, coverage as alpha), with the font's
// kerning pairs. The description's page file is the name the engine loads as
// "data/" + name, so it is given relative to the data folder. The baking
// itself is fontbake/FontBaker.{h,cpp}, through FreeType.
#include "FontBaker.h"
#include "RegularFile.h"

#include <stb_image_write.h>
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

int Fail(const std::string& message) {
    std::fprintf(stderr, "fontbake: %s\n", message.c_str());
    return 1;
}

// A command line that cannot be run: status 2, as for the usage.
int UsageError(const std::string& message) {
    Fail(message);
    return 2;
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
                return UsageError("option " + arg + " needs a value");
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
                return UsageError("bad value for " + arg + ": " + value);
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            return UsageError("unknown option " + arg + " (see --help)");
        } else {
            files.push_back(arg);
        }
    }
    if (files.size() != 3) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (first > last) {
        return UsageError("--first is above --last");
    }
    const std::string& fontPath = files[0];
    const std::string& fntPath = files[1];
    const std::string& pngPath = files[2];
    if (pageFile.empty()) {
        pageFile = BaseName(pngPath);
    }

    std::string fontBytes;
    std::string reason;
    if (!platform::ReadRegularFile(fontPath.c_str(), kMaxFontBytes, &fontBytes, &reason)) {
        return Fail(fontPath + ": " + reason);
    }
    fontbake::Options options;
    options.sizePx = sizePx;
    options.first = first;
    options.last = last;
    options.pageWidth = pageWidth;
    fontbake::BakedFont baked;
    if (!fontbake::BakeFont(fontBytes, options, &baked, &reason)) {
        return Fail(fontPath + ": " + reason);
    }
    const std::vector<unsigned char>& coverage = baked.coverage;
    const int pageHeight = baked.pageHeight;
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

    std::string fnt;
    std::string* out = &fnt;
    // The engine reads "id" and "first", "second", "amount" in this order.
    Append(out, "<?xml version=\"1.0\"?>\n<font>\n");
    Append(out, "  <info face=\"%s\" size=\"%d\"/>\n", XmlEscape(BaseName(fontPath)).c_str(),
           sizePx);
    Append(out,
           "  <common lineHeight=\"%d\" base=\"%d\" scaleW=\"%d\" scaleH=\"%d\" pages=\"1\" "
           "packed=\"0\"/>\n",
           baked.lineHeight, baked.base, pageWidth, pageHeight);
    Append(out, "  <pages>\n    <page id=\"0\" file=\"%s\"/>\n  </pages>\n",
           XmlEscape(pageFile).c_str());
    Append(out, "  <chars count=\"%zu\">\n", baked.glyphs.size());
    for (const fontbake::Glyph& g : baked.glyphs) {
        Append(out,
               "    <char id=\"%d\" x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" "
               "xoffset=\"%d\" yoffset=\"%d\" xadvance=\"%d\" page=\"0\" chnl=\"15\"/>\n",
               g.code, g.x, g.y, g.width, g.height, g.xoffset, g.yoffset, g.xadvance);
    }
    Append(out, "  </chars>\n  <kernings count=\"%zu\">\n", baked.kernings.size());
    for (const fontbake::Kerning& p : baked.kernings) {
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
