#pragma once
// The master stage's measurements and its limiter, on whole pieces of
// interleaved stereo float audio (1.0 = full scale) at 44.1 kHz. Offline: each
// call sees the whole piece, so the limiter looks ahead without delaying it.
#include <cstddef>

namespace synth {

// Integrated loudness in LUFS: K-weighted, gated over 400 ms blocks with the
// absolute (-70 LUFS) and relative (-10 LU) gates, as loudness meters measure
// it. Returns -200 when nothing passes the gates (silence).
double IntegratedLoudness(const float* stereo, size_t frames);

// The largest absolute value of the signal between samples as well as on them
// (4x oversampled), linear.
double TruePeak(const float* stereo, size_t frames);

// Lowers the level wherever the true peak would pass ceiling (linear), with a
// short look-ahead so the gain is already down when the peak arrives and a
// smooth release after it. Quiet passages are left untouched.
void LimitTruePeak(float* stereo, size_t frames, float ceiling);

} // namespace synth
