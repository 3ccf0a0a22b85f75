#pragma once
// beatkeys' reading of the score (music/score.txt): its drum patterns and its
// arrangement, expanded into the absolute row of every hit. Only what the beat
// keys need is read (patterns, their "hits" and note lines, "play"); the
// synth's other statements are skipped. Parsing only, from text in memory:
// the caller reads the file, so that the reader can be tested and fuzzed alone.
//
// Bounded whatever the text says:
//   - a pattern may play only patterns whose "end" came before it, and no name
//     is defined twice, so a pattern can play itself neither directly nor
//     through others; the expansion is a finite copy, never a cycle;
//   - every hit of a pattern lies within the pattern, and every hit of the
//     arrangement within rows 0..3061, the demo's last row (kEndRow);
//   - the expansion holds at most kMaxHits hits, the patterns' own included.
// It does NOT check what the synth checks beyond that (instruments, notes).
// Thread-safe: no state.
#include <cstddef>
#include <string>
#include <vector>

namespace beatkeys {

// The real score expands to about 2,700 hits; the cap keeps what a hostile
// score can ask for to some tens of megabytes.
const size_t kMaxHits = size_t(1) << 20;

struct Hit {
    int row;        // absolute, 0..kEndRow
    int instrument; // index into Score::instruments
};

struct Score {
    std::vector<std::string> instruments; // every name met, once each
    std::vector<Hit> hits;                // the whole arrangement, in score order
};

// Reads a score from text. fileName is used only in messages. On failure
// returns false and sets *error to one line "FILE:LINE: cause"; *score is then
// unspecified.
bool ParseScore(const std::string& text, const std::string& fileName, Score* score,
                std::string* error);

} // namespace beatkeys
