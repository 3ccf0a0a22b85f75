#pragma once
// Renders a score to 44.1 kHz 16-bit stereo: voices for every note, buses per
// instrument with side-chain ducking, a shared delay and reverb, a fade, and a
// master stage that sets the integrated loudness and limits the true peak.
//
// Deterministic: the same score gives the same samples on every run (noise
// comes from a seeded generator per note; nothing depends on time or threads).
// Single-threaded; no global state.
#include "Score.h"

#include <cstdint>
#include <vector>

namespace synth {

const int kSampleRate = 44100;

// The first sample of row `row`. Computed from the row alone, never by adding
// up row lengths, so a late event is as exact as an early one.
int64_t RowToSample(double rowsPerSecond, int64_t row);

struct RenderReport {
    int64_t frames = 0;
    double loudnessLufs = 0.0; // integrated, after the master stage
    double truePeakDb = 0.0;   // after the master stage, before 16-bit rounding
    double gainDb = 0.0;       // gain the master applied before limiting
    double limitDb = 0.0;      // deepest gain reduction of the limiter (<= 0)
};

// Renders the whole score (score.lengthRows rows) into interleaved stereo
// samples. report may be null.
std::vector<int16_t> RenderScore(const Score& score, RenderReport* report);

} // namespace synth
