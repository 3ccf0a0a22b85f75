// beatkeys' score reader on the real score, on the expansion rules, and on
// hostile scores, each of which must come back as one FILE:LINE line.
#include "ScoreReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using beatkeys::ParseScore;
using beatkeys::Score;

namespace {

// (row, instrument name) of every hit, in order.
std::vector<std::pair<int, std::string>> Hits(const Score& score) {
    // Collects the hits in the reader's order, so a test that compares these pairs checks order as
    // well as content.
    std::vector<std::pair<int, std::string>> out;
    for (const beatkeys::Hit& h : score.hits) {
        // at() throws if a hit's instrument index lies outside the score's instrument names,
        // instead of reading past the end.
        out.emplace_back(h.row, score.instruments.at(static_cast<size_t>(h.instrument)));
    }
    return out;
}

} // namespace

// Needs TZM_SOURCE_DIR to name the source tree; the whole file is copied into a string through
// rdbuf before parsing.
TEST(BeatkeysScore, ReadsTheRealScoreWithinTheDemo) {
    std::ifstream in(std::string(TZM_SOURCE_DIR) + "/music/score.txt");
    std::stringstream text;
    text << in.rdbuf();
    Score score;
    std::string error;
    // On failure the reader's message is streamed into the test log, so the broken line is named.
    ASSERT_TRUE(ParseScore(text.str(), "score.txt", &score, &error)) << error;
    // The drops' kick lands on their first row.
    const auto hits = Hits(score);
    // Matches the exact (row, name) pair, so a kick under another instrument name, or one row off,
    // does not count.
    EXPECT_NE(std::find(hits.begin(), hits.end(), std::make_pair(768, std::string("kick"))),
              hits.end());
    // ASSERT stops at the first hit outside 0..3061, the demo's rows, rather than reporting every
    // one.
    for (const beatkeys::Hit& h : score.hits) {
        ASSERT_GE(h.row, 0);
        ASSERT_LE(h.row, 3061);
    }
    // The cap is 1048576 hits (as the hostile-score errors state), so this keeps the real score
    // under 65536 hits.
    EXPECT_LT(score.hits.size(), beatkeys::kMaxHits / 16) << "the cap is near the real score";
}

// Nested plays are copies, repeats shift by the pattern's length, rows=N keeps
// the hits of the first N rows, as= renames the instrument.
TEST(BeatkeysScore, ExpandsNestedPlays) {
    // Worked trace: beat's grid with step 2 gives rows 0, 2, 4, 6, with hits at 0 and 4, and the
    // snare at 6; bar plays beat twice, at 0 and 8.
    const std::string text = "instrument kick kick   # not a drum line: skipped\n"
                             "pattern beat 8\n"
                             "  hits kick 2 x.o.    # rows 0 and 4\n"
                             "  6 snare - 1\n"
                             "end\n"
                             "pattern bar 16\n"
                             "  play 0 beat times=2\n"
                             "end\n"
                             "play 100 bar rows=10\n"
                             "play 200 beat as=clap\n";
    Score score;
    std::string error;
    ASSERT_TRUE(ParseScore(text, "t.txt", &score, &error)) << error;
    // bar gives rows 0, 4, 6, 8, 12, 14; rows=10 keeps the first four, moved to 100; the plain
    // play of beat gives 0, 4, 6, moved to 200.
    const std::vector<std::pair<int, std::string>> want = {
        {100, "kick"}, {104, "kick"}, {106, "snare"}, {108, "kick"},
        {200, "clap"}, {204, "clap"}, {206, "clap"},
    };
    // Comparing whole vectors also shows any extra or reordered hit.
    EXPECT_EQ(Hits(score), want);
}

// Each hostile score must fail with exactly this message, naming file and line.
TEST(BeatkeysScore, RefusesHostileScoresByLine) {
    const std::string a = "pattern a 1\n  0 kick - 1\nend\n"; // lines 1-3
    struct Case {
        const char* what;
        std::string text;
        const char* error;
    };
    // Lines count from each text's start, so the a prefix shifts later lines by three. Worked
    // cases: play 3000 a times=63 repeats a one-row pattern at rows 3000..3062, and 3062 is the
    // first row past the demo; play 2 a times=3 inside b fills rows 2, 3, 4, and 4 is past b's
    // rows 0..3.
    const Case cases[] = {
        {"a pattern that plays itself", "pattern a 4\n  0 kick - 1\n  play 0 a\nend\n",
         "t.txt:3: pattern 'a' plays itself"},
        // The only way to reach an older self through another pattern.
        {"a cycle through a redefinition", a + "pattern b 4\n  play 0 a\nend\npattern a 4\n",
         "t.txt:7: pattern 'a' is defined twice"},
        {"rows past int", a + "play 1000000 a times=1000000\n",
         "t.txt:4: row 1000000 is outside the demo (rows 0..3061)"},
        {"a hit past the demo's end", a + "play 3000 a times=63\n",
         "t.txt:4: row 3062 is outside the demo (rows 0..3061)"},
        {"a negative row", a + "play -5 a\n", "t.txt:4: row -5 is outside the demo (rows 0..3061)"},
        // 90 bytes that once asked for gigabytes.
        {"nested repeats past the cap",
         a + "pattern b 1000000\n  play 0 a times=1000000\n  play 0 a times=1000000\nend\n",
         "t.txt:6: the score expands to more than 1048576 hits"},
        {"a play past its pattern's end", a + "pattern b 4\n  play 2 a times=3\nend\n",
         "t.txt:5: row 4 is outside pattern 'b' (rows 0..3)"},
        {"a grid past its pattern's end", "pattern a 4\n  hits kick 2 x.x\nend\n",
         "t.txt:2: row 4 is outside pattern 'a' (rows 0..3)"},
        {"a note before its pattern", "pattern a 4\n  -1 kick - 1\nend\n",
         "t.txt:2: row -1 is outside pattern 'a' (rows 0..3)"},
        {"times zero", a + "play 0 a times=0\n",
         "t.txt:4: times must be a whole number within 1..1000000"},
        {"times past the range", a + "play 0 a times=1000001\n",
         "t.txt:4: times must be a whole number within 1..1000000"},
        {"rows zero", a + "play 0 a rows=0\n",
         "t.txt:4: rows must be a whole number within 1..1000000"},
        {"an unknown pattern, named safely", "play 0 \x1b[2J\n",
         "t.txt:1: unknown pattern '\\x1b[2J'"},
        {"a pattern with no end", "\npattern a 4\n  0 kick - 1\n",
         "t.txt:2: pattern 'a' has no 'end'"},
        {"a pattern inside a pattern", "pattern a 4\npattern b 4\n",
         "t.txt:2: cannot read this line"},
        {"an end without a pattern", "end\n", "t.txt:1: cannot read this line"},
        {"a zero step", "pattern a 4\n  hits kick 0 x\nend\n", "t.txt:2: cannot read this line"},
        {"a length with trailing bytes", std::string("pattern a 4\0x\n", 14),
         "t.txt:1: cannot read this line"},
    };
    // SCOPED_TRACE labels each failure with the case's description.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh Score and error per case keep one case's partial output out of the next.
        Score score;
        std::string error;
        EXPECT_FALSE(ParseScore(c.text, "t.txt", &score, &error));
        EXPECT_EQ(error, c.error);
    }
}
