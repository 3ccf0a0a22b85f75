// Fuzz target: any bytes as an mp3 file. Open must refuse or accept them
// without reading outside its buffers, and Read must hand out exactly the
// measured length, padding included, without writing past what it was given.
#include "Mp3Decoder.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cassert>
#include <cstdint>
#include <cstdio>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The decoder opens a path; an in-memory file gives it one without disk I/O.
    static const int fd = memfd_create("fuzz.mp3", MFD_CLOEXEC);
    assert(fd >= 0 && "memfd_create failed");
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) {
        return 0;
    }
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);

    audio::Mp3Decoder decoder;
    if (decoder.Open(path) != audio::RESULT_OK) {
        return 0;
    }
    // A guard frame after the piece catches a write past maxFrames.
    const size_t pieceFrames = 1000;
    std::vector<int16_t> pcm((pieceFrames + 1) * 2, 0x5a5a);
    uint64_t total = 0;
    // A header may claim hours; a few seconds show the behaviour.
    for (int i = 0; i < 200; ++i) {
        const size_t frames = decoder.Read(pcm.data(), pieceFrames);
        assert(frames <= pieceFrames);
        assert(pcm[pieceFrames * 2] == 0x5a5a && pcm[pieceFrames * 2 + 1] == 0x5a5a);
        total += frames;
        if (frames == 0) {
            assert(total == decoder.LengthFrames() && "ended before the measured length");
            break;
        }
    }
    return 0;
}
