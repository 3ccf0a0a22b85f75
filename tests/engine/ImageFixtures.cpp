/*
 * Builds inputs for the decoder and render tests: PNG files written byte by byte in memory, a
 * temporary folder to hold them, read-back of a GL texture, pattern textures, and a pixel
 * comparison. EncodePng and EncodeBlankPng share the chunk writer, which frames data with its
 * length and a CRC-32. They differ in the IDAT payload: stored zlib blocks of filtered rows, or a
 * fixed-code deflate stream of zero runs. The GL helpers use whatever context and singletons the
 * caller has set up, and ReadTextureRGBA leaves its texture bound.
 */
#include "ImageFixtures.h"

#include "GL.h"
#include "Renderer.h"
#include "Singleton.h"
#include "TextureManager.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <system_error>

namespace fixtures {

namespace {

// PNG and zlib store multi-byte integers most significant byte first, so the four bytes are
// appended in that order.
void PutBigEndian32(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value >> 24));
    out.push_back(static_cast<uint8_t>(value >> 16));
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

// Bitwise CRC-32 with the reflected polynomial that PNG uses. 0u - (crc & 1) is all ones when the
// low bit is set and zero otherwise, so the polynomial is XORed in only for set bits. The register
// starts inverted and is inverted again at the end.
uint32_t Crc32(const uint8_t* data, size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return crc ^ 0xFFFFFFFFu;
}

// The CRC covers the four type letters and the data but not the length, so type and data are
// gathered in one buffer before the CRC is taken. Empty data gives a 12-byte chunk.
void PutChunk(std::vector<uint8_t>& out, const char type[5], const std::vector<uint8_t>& data) {
    PutBigEndian32(out, static_cast<uint32_t>(data.size()));
    std::vector<uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    PutBigEndian32(out, Crc32(typed.data(), typed.size()));
}

// A zlib stream of stored (uncompressed) blocks.
std::vector<uint8_t> ZlibStored(const std::vector<uint8_t>& data) {
    // 0x78 0x01 is a zlib header for deflate that passes the header check. The do-while writes a
    // block even for empty data: one final stored block of length 0. A block holds at most 65535
    // bytes, so 70000 bytes give a 65535-byte block with the final bit clear, then a 4465-byte
    // block with it set. Each length is written little-endian, followed by its one's complement.
    std::vector<uint8_t> out = {0x78, 0x01};
    size_t pos = 0;
    do {
        const size_t n = std::min<size_t>(data.size() - pos, 65535);
        const bool last = pos + n == data.size();
        out.push_back(last ? 1 : 0);
        out.push_back(static_cast<uint8_t>(n));
        out.push_back(static_cast<uint8_t>(n >> 8));
        out.push_back(static_cast<uint8_t>(~n));
        out.push_back(static_cast<uint8_t>(~n >> 8));
        out.insert(out.end(), data.begin() + pos, data.begin() + pos + n);
        pos += n;
    } while (pos < data.size());
    // Adler-32 of the uncompressed bytes closes the stream, written big-endian. a starts at 1 and
    // adds each byte; b adds each new a; both are taken modulo 65521.
    uint32_t a = 1;
    uint32_t b = 0;
    for (uint8_t byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    PutBigEndian32(out, (b << 16) | a);
    return out;
}

// Gives samples per pixel for each PNG colour type; a palette pixel is one index. Any other type
// trips the assert, and with asserts off it gives 0.
int Channels(int colourType) {
    switch (colourType) {
    case 0:
        return 1;
    case 2:
        return 3;
    case 3:
        return 1;
    case 4:
        return 2;
    case 6:
        return 4;
    }
    assert(false && "EncodePng(): unknown colour type");
    return 0;
}

// Appends the filtered rows (filter 0) of the sub-image x0 + i * dx, y0 + j * dy.
void PutRows(std::vector<uint8_t>& raw, const PngImage& image, size_t bytesPerPixel, int x0, int y0,
             int dx, int dy) {
    // Each row of the sub-image is a filter byte 0 followed by its pixels, copied unchanged. A
    // pass whose first column lies past the width has no rows at all, hence the break. With width
    // 3, the pass starting at x0 = 4 writes nothing, while the first pass writes one pixel on
    // every eighth row.
    const size_t stride = static_cast<size_t>(image.width) * bytesPerPixel;
    for (int y = y0; y < image.height; y += dy) {
        if (x0 >= image.width) {
            break;
        }
        raw.push_back(0);
        for (int x = x0; x < image.width; x += dx) {
            const uint8_t* pixel = &image.samples[y * stride + x * bytesPerPixel];
            raw.insert(raw.end(), pixel, pixel + bytesPerPixel);
        }
    }
}

// A deflate stream written bit by bit, least significant bit first; Huffman
// codes go in from their most significant bit.
class BitWriter {
  public:
    // Bits writes header fields and extra bits least significant bit first, and Code writes
    // Huffman codes most significant bit first, as deflate packs them. Both feed Bit.
    void Bits(uint32_t value, int count) {
        for (int i = 0; i < count; ++i) {
            Bit((value >> i) & 1u);
        }
    }
    void Code(uint32_t code, int length) {
        for (int i = length - 1; i >= 0; --i) {
            Bit((code >> i) & 1u);
        }
    }
    // The last partial byte is kept with its unused high bits zero. Call this once, after the last
    // code.
    std::vector<uint8_t> Finish() {
        if (mCount > 0) {
            mBytes.push_back(mByte);
        }
        return mBytes;
    }

  private:
    // mCount is how many low bits of mByte are filled. When the byte is full it moves to mBytes
    // and the next byte starts empty.
    void Bit(uint32_t bit) {
        mByte = static_cast<uint8_t>(mByte | (bit << mCount));
        if (++mCount == 8) {
            mBytes.push_back(mByte);
            mByte = 0;
            mCount = 0;
        }
    }
    std::vector<uint8_t> mBytes;
    uint8_t mByte = 0;
    int mCount = 0;
};

// A zlib stream of count zero bytes: one block of the fixed codes, a literal
// 0 and then copies of 258 bytes at distance 1.
std::vector<uint8_t> ZlibZeros(size_t count) {
    BitWriter bits;
    bits.Bits(1, 1);                    // last block
    bits.Bits(1, 2);                    // fixed codes
    const uint32_t kLiteralZero = 0x30; // 8 bits
    const uint32_t kLength258 = 0xC5;   // code 285, 8 bits, no extra bits
    const uint32_t kDistance1 = 0;      // code 0, 5 bits, no extra bits
    const uint32_t kEndOfBlock = 0;     // code 256, 7 bits
    size_t written = 0;
    // The first byte must be a literal so that each copy at distance 1 has a byte to repeat.
    if (count > 0) {
        bits.Code(kLiteralZero, 8);
        written = 1;
    }
    // For 600 bytes: the literal, then two copies reaching 517, then 83 literals. With count 0,
    // only the end-of-block code is written.
    while (count - written >= 258) {
        bits.Code(kLength258, 8);
        bits.Code(kDistance1, 5);
        written += 258;
    }
    while (written < count) {
        bits.Code(kLiteralZero, 8);
        ++written;
    }
    bits.Code(kEndOfBlock, 7);
    std::vector<uint8_t> out = {0x78, 0x01};
    const std::vector<uint8_t> deflated = bits.Finish();
    out.insert(out.end(), deflated.begin(), deflated.end());
    // Adler-32 of zeros: the first sum stays 1, the second adds 1 a byte.
    PutBigEndian32(out, static_cast<uint32_t>((count % 65521) << 16 | 1u));
    return out;
}

} // namespace

// The header claims width x height of 8-bit grey; headerOnly stops before IDAT and IEND. Otherwise
// the data are height * (width + 1) zero bytes. For 16385 x 16 that is 262176 bytes, which
// ZlibZeros turns into about a thousand copy codes.
std::vector<uint8_t> EncodeBlankPng(int width, int height, bool headerOnly) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutBigEndian32(header, static_cast<uint32_t>(width));
    PutBigEndian32(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 0, 0, 0, 0}); // 8-bit grey, not interlaced
    PutChunk(out, "IHDR", header);
    if (headerOnly) {
        return out;
    }
    // Each row: filter byte 0, then width samples of 0.
    PutChunk(out, "IDAT",
             ZlibZeros(static_cast<size_t>(height) * (static_cast<size_t>(width) + 1)));
    PutChunk(out, "IEND", {});
    return out;
}

std::vector<uint8_t> EncodePng(const PngImage& image) {
    // For 16-bit RGBA this is 4 * 16 / 8 = 8 bytes a pixel. The assert ties samples to width *
    // height pixels of that size.
    const size_t bytesPerPixel =
        static_cast<size_t>(Channels(image.colourType)) * image.bitDepth / 8;
    assert(image.samples.size() == bytesPerPixel * image.width * image.height &&
           "EncodePng(): samples do not match the size");

    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutBigEndian32(header, static_cast<uint32_t>(image.width));
    PutBigEndian32(header, static_cast<uint32_t>(image.height));
    header.push_back(static_cast<uint8_t>(image.bitDepth));
    header.push_back(static_cast<uint8_t>(image.colourType));
    // Compression method and filter method are both 0. The last byte chooses Adam7 or no
    // interlacing.
    header.push_back(0);
    header.push_back(0);
    header.push_back(image.interlaced ? 1 : 0);
    PutChunk(out, "IHDR", header);
    // PLTE and tRNS go after IHDR and before IDAT, the order a decoder expects.
    if (!image.palette.empty()) {
        PutChunk(out, "PLTE", image.palette);
    }
    if (!image.transparency.empty()) {
        PutChunk(out, "tRNS", image.transparency);
    }

    std::vector<uint8_t> raw;
    if (image.interlaced) {
        // Adam7: seven reduced images, each with its own rows.
        static const int kPasses[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                          {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
        // Each row of kPasses is {x0, y0, dx, dy} for one Adam7 pass. All seven passes go back to
        // back into one IDAT.
        for (const auto& pass : kPasses) {
            PutRows(raw, image, bytesPerPixel, pass[0], pass[1], pass[2], pass[3]);
        }
    } else {
        PutRows(raw, image, bytesPerPixel, 0, 0, 1, 1);
    }
    PutChunk(out, "IDAT", ZlibStored(raw));
    PutChunk(out, "IEND", {});
    return out;
}

ScratchFolder::ScratchFolder() {
    // mkdtemp replaces the trailing XXXXXX in place, so it needs a writable, null-terminated copy
    // of the pattern.
    std::string pattern = (std::filesystem::temp_directory_path() / "tzm-test-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const char* made = mkdtemp(buffer.data());
    assert(made && "ScratchFolder: mkdtemp failed");
    mPath = made;
}

ScratchFolder::~ScratchFolder() {
    // The error_code overload reports failure instead of throwing, so the destructor does not
    // throw.
    std::error_code ignored;
    std::filesystem::remove_all(mPath, ignored);
}

std::string ScratchFolder::Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    const std::string full = mPath + "/" + name;
    // The file is opened in binary mode, so the bytes land unchanged; a file of the same name is
    // overwritten.
    FILE* file = std::fopen(full.c_str(), "wb");
    assert(file && "ScratchFolder::Write(): cannot create the file");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return full;
}

std::string ScratchFolder::Write(const std::string& name, const std::string& text) const {
    return Write(name, std::vector<uint8_t>(text.begin(), text.end()));
}

// Binds the texture and queries its level-0 size. Pack alignment 1 keeps the rows tightly packed
// in the buffer. A zero width or height gives an empty vector and no read.
std::vector<uint8_t> ReadTextureRGBA(uint32_t glTexture) {
    glBindTexture(GL_TEXTURE_2D, glTexture);
    GLint width = 0;
    GLint height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (!pixels.empty()) {
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }
    return pixels;
}

int32_t CreatePatternTexture(int width, int height,
                             const std::function<Rgb(int x, int y)>& colour) {
    // The texture manager is given BGRA bytes with 4 channels, so each colour is reordered and
    // alpha set to 255. Returns whatever CreateTexture returns.
    std::vector<uint8_t> bgra;
    bgra.reserve(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgb c = colour(x, y);
            bgra.insert(bgra.end(), {c.b, c.g, c.r, 255});
        }
    }
    return tzm::tSingleton<tzm::cTextureManager>::GetSingleton()->CreateTexture(bgra.data(), width,
                                                                                height, 4);
}

Rgb Pattern(int x, int y) {
    // Channels wrap modulo 256; pixel (1, 1) is (2, 3, 12). One step right changes r by 2 and b by
    // 5, and one step down changes g by 3 and b by 7.
    return {static_cast<uint8_t>(x * 2), static_cast<uint8_t>(y * 3),
            static_cast<uint8_t>((x * 5 + y * 7) & 255)};
}

const Rgb kClear = {51, 102, 153};

void ClearWindow() {
    // 51, 102 and 153 over 255 are 0.2, 0.4 and 0.6.
    tzm::cColor colour(kClear.r / 255.0f, kClear.g / 255.0f, kClear.b / 255.0f, 1.0f);
    tzm::tSingleton<tzm::cRenderer>::GetSingleton()->Clear(colour);
}

std::string CompareRGB(const std::vector<uint8_t>& rgb, int width, int height,
                       const std::function<Rgb(int x, int y)>& expected, int tolerance) {
    int bad = 0;
    std::ostringstream first;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // rgb holds width * height * 3 bytes, rows top-down. A pixel fails if any channel
            // differs by more than tolerance. bad++ == 0 is true only for the first failure, so
            // only that pixel is described.
            const uint8_t* got = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            const Rgb want = expected(x, y);
            const int want3[3] = {want.r, want.g, want.b};
            bool same = true;
            for (int k = 0; k < 3; ++k) {
                same = same && std::abs(got[k] - want3[k]) <= tolerance;
            }
            if (!same && bad++ == 0) {
                first << " first at (" << x << ", " << y << "): got " << int(got[0]) << " "
                      << int(got[1]) << " " << int(got[2]) << ", want " << want3[0] << " "
                      << want3[1] << " " << want3[2];
            }
        }
    }
    if (bad == 0) {
        return std::string();
    }
    std::ostringstream out;
    // For example: "3 of 100 pixels differ; first at (4, 0): got 1 2 3, want 1 2 9".
    out << bad << " of " << width * height << " pixels differ;" << first.str();
    return out.str();
}

} // namespace fixtures
