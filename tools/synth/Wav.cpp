/*
 * Builds a 44-byte PCM WAV header for two 16-bit channels and appends the interleaved samples, all
 * little-endian as RIFF requires. WriteFileBytes stores the bytes and deletes the file if writing
 * or closing fails, so a failed write leaves no partial file behind.
 */
#include "Wav.h"

#include <cassert>
#include <cstdio>

namespace synth {

namespace {

// Writes the least significant byte first.
void Put32(std::vector<uint8_t>* out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void Put16(std::vector<uint8_t>* out, uint16_t v) {
    out->push_back(static_cast<uint8_t>(v));
    out->push_back(static_cast<uint8_t>(v >> 8));
}

void PutTag(std::vector<uint8_t>* out, const char* tag) {
    out->insert(out->end(), tag, tag + 4);
}

} // namespace

std::vector<uint8_t> EncodeWav(const std::vector<int16_t>& stereo, int sampleRate) {
    assert(stereo.size() % 2 == 0 && "EncodeWav(): stereo samples come in pairs.");
    // The RIFF size field is 32 bits; a few minutes of audio is far below it.
    assert(stereo.size() < 0x7FFFFFF0u / 2 && "EncodeWav(): too long for a WAV file.");
    // Two bytes per sample, so one frame of left and right takes four.
    const uint32_t dataBytes = static_cast<uint32_t>(stereo.size() * 2);
    std::vector<uint8_t> out;
    out.reserve(44 + dataBytes);
    PutTag(&out, "RIFF");
    // The RIFF size counts everything after its own field: the 36 remaining header bytes plus the
    // data, which is the file size minus 8.
    Put32(&out, 36 + dataBytes);
    PutTag(&out, "WAVE");
    PutTag(&out, "fmt ");
    // The length of the fmt chunk body that follows, as used for plain PCM.
    Put32(&out, 16);
    Put16(&out, 1); // PCM
    Put16(&out, 2); // channels
    Put32(&out, static_cast<uint32_t>(sampleRate));
    Put32(&out, static_cast<uint32_t>(sampleRate) * 4); // bytes per second
    Put16(&out, 4);                                     // bytes per frame
    Put16(&out, 16);                                    // bits per sample
    PutTag(&out, "data");
    Put32(&out, dataBytes);
    for (int16_t s : stereo)
        Put16(&out, static_cast<uint16_t>(s));
    return out;
}

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose is checked too, because buffered bytes may only reach the file when it is closed.
    const bool closed = std::fclose(f) == 0;
    if (!(written && closed))
        std::remove(path.c_str());
    return written && closed;
}

} // namespace synth
