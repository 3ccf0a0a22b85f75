#pragma once
// 16-bit PCM WAV files: the synth's output, read by the mp3 encoder.
#include <cstdint>
#include <string>
#include <vector>

namespace synth {

// A complete RIFF/WAVE file holding interleaved 16-bit stereo at sampleRate.
std::vector<uint8_t> EncodeWav(const std::vector<int16_t>& stereo, int sampleRate);

// Writes bytes to path. Returns false (nothing printed) when it cannot.
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

} // namespace synth
