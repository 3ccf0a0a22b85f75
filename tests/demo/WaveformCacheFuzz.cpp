// Fuzzes the waveform's cache reader through a real file. The key is taken
// from the input's own header where it has one, so that inputs get past the
// key check and the reader's size checks are what is exercised; whatever it
// accepts must hold exactly the bins the key names.
#include "Waveform.h"

#include <unistd.h>

#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string gPath;

void RemoveFile() {
    unlink(gPath.c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (gPath.empty()) {
        char name[] = "/tmp/waveform-cache-fuzz-XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0) {
            std::abort();
        }
        close(fd);
        gPath = name;
        std::atexit(RemoveFile);
    }
    FILE* file = std::fopen(gPath.c_str(), "wb");
    if (!file || (size > 0 && std::fwrite(data, 1, size, file) != size)) {
        std::abort();
    }
    std::fclose(file);
    WaveformKey key;
    key.bins = 4;
    if (size >= 28) {
        std::memcpy(&key.musicBytes, data + 8, 8);
        std::memcpy(&key.musicModifiedNs, data + 16, 8);
        std::memcpy(&key.bins, data + 24, 4);
        // Bins beyond a few thousand would only make the fuzzer slow.
        key.bins %= 4096;
    }
    WaveformPeaks peaks;
    if (ReadWaveformCache(gPath, key, &peaks)) {
        assert(peaks.low.size() == key.bins && peaks.high.size() == key.bins);
    }
    return 0;
}
