// Fuzz target for beatkeys' score reader: any text either expands into hits
// inside the demo's rows or comes back as one FILE:LINE error, without
// crashes, overflows or runaway memory.
#include "ScoreReader.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    beatkeys::Score score;
    std::string error;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!beatkeys::ParseScore(text, "fuzz.txt", &score, &error)) {
        if (error.rfind("fuzz.txt:", 0) != 0 || error.find('\n') != std::string::npos)
            __builtin_trap();
        return 0;
    }
    if (score.hits.size() > beatkeys::kMaxHits)
        __builtin_trap();
    for (const beatkeys::Hit& h : score.hits) {
        if (h.row < 0 || h.row > 3061 || h.instrument < 0 ||
            static_cast<size_t>(h.instrument) >= score.instruments.size())
            __builtin_trap();
    }
    return 0;
}
