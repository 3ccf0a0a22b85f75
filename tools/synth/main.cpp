// synth SCORE OUT.wav: renders a score to a 44.1 kHz 16-bit stereo WAV file
// and prints its figures and its sections (row, bar, seconds).
#include "Score.h"
#include "Synth.h"
#include "Wav.h"

#include <chrono>
#include <cstdio>
#include <string>

// Loads a score, renders it with a timed call, writes the samples as a WAV and prints the render
// report and each section's position. Arguments are checked in three passes, so that help wins
// over a bad option and a bad option wins over a wrong count. Usage errors exit 2, and load or
// write failures exit 1.
int main(int argc, char** argv) {
    // --help or -h anywhere wins, even beside an unknown option or too many arguments.
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") {
            std::printf(
                "usage: synth SCORE OUT.wav\n"
                "Renders a score (see music/score.txt for the format) to a 44.1 kHz 16-bit\n"
                "stereo WAV file and prints its loudness, true peak and sections.\n"
                "scripts/make-music.sh runs it and encodes the result.\n");
            return 0;
        }
    }
    for (int i = 1; i < argc; ++i) {
        // A lone "-" passes as a path; any other argument starting with '-' is refused.
        if (argv[i][0] == '-' && argv[i][1] != '\0') {
            std::fprintf(stderr, "synth: unknown option %s (see --help)\n", argv[i]);
            return 2;
        }
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: synth SCORE OUT.wav (see --help)\n");
        return 2;
    }
    synth::Score score;
    std::string error;
    if (!synth::LoadScore(argv[1], &score, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // Only rendering is timed; loading and writing fall outside.
    const auto begin = std::chrono::steady_clock::now();
    synth::RenderReport report;
    const std::vector<int16_t> samples = synth::RenderScore(score, &report);
    const double renderSec =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    if (!synth::WriteFileBytes(argv[2], synth::EncodeWav(samples, synth::kSampleRate))) {
        std::fprintf(stderr, "%s: cannot write\n", argv[2]);
        return 1;
    }
    std::printf("%s: %.2f s, %.1f LUFS, true peak %.2f dBTP, master gain %+.1f dB, "
                "limiter down to %.1f dB, rendered in %.1f s\n",
                argv[2], double(report.frames) / synth::kSampleRate, report.loudnessLufs,
                report.truePeakDb, report.gainDb, report.limitDb, renderSec);
    for (const synth::Section& s : score.sections) {
        // Bar is the row over 32, truncated: row 100 prints bar 3.
        std::printf("  row %5lld  bar %3lld  %7.2f s  %s\n", static_cast<long long>(s.row),
                    static_cast<long long>(s.row / 32), s.row / score.rowsPerSecond,
                    s.name.c_str());
    }
    return 0;
}
