#pragma once
// Builds LWO2 files byte by byte for tests, fuzz seeds and benchmarks:
// big-endian fields, chunks with U4 sizes and sub-chunks with U2 sizes, each
// padded to an even length. Nothing here checks that the result is a
// sensible mesh; damaged files are wanted too.
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace testsupport {

class Lwo2Bytes {
  public:
    Lwo2Bytes& Id(const char* id) {
        mBytes.insert(mBytes.end(), id, id + 4);
        return *this;
    }
    Lwo2Bytes& U1(uint32_t v) {
        mBytes.push_back(uint8_t(v));
        return *this;
    }
    Lwo2Bytes& U2(uint32_t v) { return U1(v >> 8).U1(v); }
    Lwo2Bytes& U4(uint32_t v) { return U2(v >> 16).U2(v); }
    Lwo2Bytes& F4(float f) {
        uint32_t bits = 0;
        std::memcpy(&bits, &f, sizeof bits);
        return U4(bits);
    }
    // The short form below 0xFF00, the long form from there on.
    Lwo2Bytes& VX(uint32_t index) { return index < 0xFF00 ? U2(index) : U4(0xFF000000u | index); }
    Lwo2Bytes& S0(const std::string& s) {
        mBytes.insert(mBytes.end(), s.begin(), s.end());
        mBytes.push_back(0);
        if ((s.size() + 1) % 2 == 1) {
            mBytes.push_back(0);
        }
        return *this;
    }
    Lwo2Bytes& Raw(std::initializer_list<uint8_t> bytes) {
        mBytes.insert(mBytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    Lwo2Bytes& Append(const std::vector<uint8_t>& bytes) {
        mBytes.insert(mBytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    // A chunk: id, U4 size, data, pad byte when the size is odd.
    Lwo2Bytes& Chunk(const char* id, const Lwo2Bytes& data) {
        Id(id).U4(uint32_t(data.mBytes.size())).Append(data.mBytes);
        if (data.mBytes.size() % 2 == 1) {
            U1(0);
        }
        return *this;
    }
    // A sub-chunk of SURF, CLIP or BLOK: id, U2 size, data, pad byte.
    Lwo2Bytes& Sub(const char* id, const Lwo2Bytes& data) {
        Id(id).U2(uint32_t(data.mBytes.size())).Append(data.mBytes);
        if (data.mBytes.size() % 2 == 1) {
            U1(0);
        }
        return *this;
    }

    const std::vector<uint8_t>& Bytes() const { return mBytes; }

  private:
    std::vector<uint8_t> mBytes;
};

// "FORM", its size, the form type and the chunks.
inline std::vector<uint8_t> Lwo2Form(const Lwo2Bytes& chunks, const char* type = "LWO2") {
    Lwo2Bytes form;
    form.Id("FORM").U4(uint32_t(chunks.Bytes().size() + 4)).Id(type).Append(chunks.Bytes());
    return form.Bytes();
}

} // namespace testsupport
