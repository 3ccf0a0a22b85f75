// Fuzz target for the score reader: any text either parses or comes back as
// one FILE:LINE error, without crashes, overflows or runaway memory.
#include "Score.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    synth::Score score;
    std::string error;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!synth::ParseScore(text, "fuzz.txt", &score, &error)) {
        if (error.rfind("fuzz.txt:", 0) != 0)
            __builtin_trap();
    }
    return 0;
}
