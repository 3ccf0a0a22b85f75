#include "Synth.h"
#include "Master.h"
#include "Score.h"
#include "Wav.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace synth;

namespace {

const std::string kFixtures = std::string(TZM_SOURCE_DIR) + "/tests/fixtures/synth/";

Score MustParse(const std::string& text) {
    Score score;
    std::string error;
    EXPECT_TRUE(ParseScore(text, "test.txt", &score, &error)) << error;
    return score;
}

// The exact first sample of a row at 23.2 rows per second, in integers:
// row * 44100 / 23.2 = row * 55125 / 29, rounded to nearest.
int64_t ExactRowSample(int64_t row) {
    return (row * 55125 * 2 + 29) / 58;
}

} // namespace

// --- score reader ---

TEST(ScoreReader, ReportsFileLineAndCause) {
    const std::string head = "rate 23.2\nlength 64\ninstrument k kick\n";
    struct Case {
        const char* what;
        std::string text;
        const char* error;
    };
    const Case cases[] = {
        {"unknown keyword", head + "tempo 174\n", "test.txt:4: unknown keyword 'tempo'"},
        {"not a number", "length 12x\n", "test.txt:1: length: '12x' is not a whole number"},
        {"number out of range", "length 99999999999\n",
         "test.txt:1: length: '99999999999' is out of range"},
        {"unknown instrument type", "instrument a flute\n",
         "test.txt:1: unknown instrument type 'flute'"},
        {"setting out of range", "instrument a synth unison=9\n",
         "test.txt:1: unison must be within 1..7"},
        {"unknown setting", "instrument a synth colour=3\n",
         "test.txt:1: unknown setting 'colour'"},
        {"instrument twice", head + "instrument k snare\n",
         "test.txt:4: instrument 'k' is defined twice"},
        {"unknown instrument in a pattern", head + "pattern p 8\n  0 snare - 1\nend\n",
         "test.txt:5: unknown instrument 'snare'"},
        {"bad note", head + "pattern p 8\n  0 k H4 1\nend\n",
         "test.txt:5: 'H4' is not a note such as C4 or Bb3"},
        {"note past the pattern", head + "pattern p 8\n\n  8 k C4 1\nend\n",
         "test.txt:6: row 8 is outside the pattern (8 rows)"},
        {"bad grid", head + "pattern p 8\n  hits k 2 x-x.\nend\n",
         "test.txt:5: grid character '-' is not x, o or ."},
        {"grid past the pattern", head + "pattern p 8\n  hits k 2 x...x\nend\n",
         "test.txt:5: row 8 is outside the pattern (8 rows)"},
        {"inner play past the pattern", head + "pattern a 8\nend\npattern b 8\n  play 4 a\nend\n",
         "test.txt:7: pattern 'a' runs past the end of this pattern"},
        {"unknown pattern", head + "play 0 chorus\n", "test.txt:4: unknown pattern 'chorus'"},
        {"play as an unknown instrument", head + "pattern p 8\nend\nplay 0 p as=flute\n",
         "test.txt:6: unknown instrument 'flute'"},
        {"play no rows", head + "pattern p 8\nend\nplay 0 p rows=0\n",
         "test.txt:6: rows must be at least 1"},
        {"pattern not closed", head + "pattern p 8\n  0 k - 1\n",
         "test.txt:4: pattern 'p' has no 'end'"},
        {"end without pattern", head + "end\n", "test.txt:4: 'end' without 'pattern'"},
        {"ramp of a fixed setting", head + "ramp 0 8 k wave 0 1\n",
         "test.txt:4: 'wave' cannot be ramped (gain, pan, cutoff, res, reverb, delay, spread, "
         "width can)"},
        {"no length", "rate 23.2\n# nothing else\n", "test.txt:2: the score has no 'length'"},
        {"too long", "rate 0.001\nlength 100\n", "test.txt:2: the score is longer than an hour"},
        {"repeats beyond the note limit",
         head + "pattern p 64\n  hits k 1 " + std::string(64, 'x') +
             "\nend\nplay 0 p times=10000\nplay 0 p times=10000\n",
         "test.txt:8: too many notes (more than 1048576)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Score score;
        std::string error;
        EXPECT_FALSE(ParseScore(c.text, "test.txt", &score, &error));
        EXPECT_EQ(error, c.error);
    }
}

TEST(ScoreReader, UnreadableFileIsNamedWithItsReason) {
    // A folder used to read as an empty score ("the score has no 'length'"),
    // and a FIFO blocked the open until a writer came.
    char dir[] = "/tmp/synth_test_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string fifo = std::string(dir) + "/score.txt";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {kFixtures + "missing.txt",
         kFixtures + "missing.txt: cannot open: No such file or directory"},
        {kFixtures, kFixtures + ": is a folder, not a regular file"},
        {fifo, fifo + ": is a FIFO, not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Score score;
        std::string error;
        EXPECT_FALSE(LoadScore(c.path, &score, &error));
        EXPECT_EQ(error, c.error);
    }
    std::remove(fifo.c_str());
    rmdir(dir);
}

TEST(ScoreReader, BytesQuotedFromTheScoreAreEscaped) {
    Score score;
    std::string error;
    EXPECT_FALSE(ParseScore("length 8\n\x1b[2J\x07\xff\xc3\xa9 1\n", "bin.txt", &score, &error));
    EXPECT_EQ(error, "bin.txt:2: unknown keyword '\\x1b[2J\\x07\\xff\xc3\xa9'");
}

TEST(ScoreReader, ExpandsPatternsIntoSortedNotes) {
    const Score score = MustParse(R"(
        rate 23.2
        length 256
        instrument d kick
        instrument s synth
        pattern riff 16
          0 s C4,E4 4 0.5    # a chord: one note per pitch
          hits d 4 x.o.
          arp 8 s 2 8 A3 Bb3 B3
        end
        pattern twice 32
          play 0 riff times=2
        end
        play 100 twice transpose=12
    )");
    struct Expected {
        int64_t row;
        int instrument;
        float midi;
        int64_t length;
        float velocity;
    };
    const Expected expected[] = {
        {100, 1, 72, 4, 0.5f}, {100, 1, 76, 4, 0.5f}, {100, 0, 72, 4, 1.0f}, {108, 0, 72, 4, 0.5f},
        {108, 1, 69, 2, 1.0f}, {110, 1, 70, 2, 1.0f}, {112, 1, 71, 2, 1.0f}, {114, 1, 69, 2, 1.0f},
        {116, 1, 72, 4, 0.5f}, {116, 1, 76, 4, 0.5f}, {116, 0, 72, 4, 1.0f}, {124, 0, 72, 4, 0.5f},
        {124, 1, 69, 2, 1.0f}, {126, 1, 70, 2, 1.0f}, {128, 1, 71, 2, 1.0f}, {130, 1, 69, 2, 1.0f},
    };
    ASSERT_EQ(score.events.size(), std::size(expected));
    for (size_t i = 0; i < score.events.size(); ++i) {
        SCOPED_TRACE(i);
        const Event& e = score.events[i];
        EXPECT_EQ(e.row, expected[i].row);
        EXPECT_EQ(e.instrument, expected[i].instrument);
        EXPECT_EQ(e.midiNote, expected[i].midi);
        EXPECT_EQ(e.lengthRows, expected[i].length);
        EXPECT_EQ(e.velocity, expected[i].velocity);
    }
}

// rows= keeps the notes that start in the first rows of all the repeats
// together; as= moves every note, the pattern's and its inner plays', to
// another instrument; inside a pattern, rows= is what must fit.
TEST(ScoreReader, PlaysPartOfAPatternOnAnotherInstrument) {
    const Score score = MustParse(R"(
        rate 23.2
        length 256
        instrument a synth
        instrument b synth
        instrument d kick
        pattern inner 8
          0 a C4 2
          4 d -  2
        end
        pattern riff 16
          play 0 inner times=2
        end
        pattern cut 8
          play 0 riff rows=8    # would not fit without rows=
        end
        play 0  riff times=2 rows=20 as=b transpose=2
        play 40 cut
    )");
    struct Expected {
        int64_t row;
        int instrument;
        float midi;
    };
    const Expected expected[] = {
        {0, 1, 62}, {4, 1, 62}, {8, 1, 62}, {12, 1, 62}, {16, 1, 62}, {40, 0, 60}, {44, 2, 60},
    };
    ASSERT_EQ(score.events.size(), std::size(expected));
    for (size_t i = 0; i < score.events.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(score.events[i].row, expected[i].row);
        EXPECT_EQ(score.events[i].instrument, expected[i].instrument);
        EXPECT_EQ(score.events[i].midiNote, expected[i].midi);
    }
}

// The soundtrack's own score: the demo cuts on its section rows, so they must
// stay on bar lines, and the music must outlast the demo's last row (3061).
TEST(ScoreReader, SoundtrackSectionsFallOnBars) {
    Score score;
    std::string error;
    ASSERT_TRUE(LoadScore(std::string(TZM_SOURCE_DIR) + "/music/score.txt", &score, &error))
        << error;
    EXPECT_DOUBLE_EQ(score.rowsPerSecond, 23.2);
    EXPECT_GE(score.lengthRows / score.rowsPerSecond, 133.0);
    ASSERT_GE(score.sections.size(), 6u);
    int drops = 0;
    for (const Section& s : score.sections) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(s.row % 32, 0);
        EXPECT_LE(s.row, score.lengthRows);
        drops += s.name.rfind("drop", 0) == 0;
    }
    EXPECT_GE(drops, 2);
    // Silent before the demo stops, so it does not cut off a sound.
    EXPECT_GE(score.fadeToRow, 0);
    EXPECT_LE(score.fadeToRow, 3061);
}

// --- renderer ---

// Each note starts exactly on the sample of its row, however late in the
// piece: an error that accumulates row by row would show at the later ones.
TEST(Synth, NoteStartsOnTheSampleOfItsRow) {
    const int64_t rows[] = {1, 29, 1003, 3061};
    std::string text = R"(
        rate 23.2
        length 3070
        master loudness=off
        instrument click synth wave=noise attack=0 decay=1 release=0.001
        pattern p 1
          0 click C4 1
        end
    )";
    for (int64_t row : rows)
        text += "play " + std::to_string(row) + " p\n";
    const Score score = MustParse(text);
    const std::vector<int16_t> out = RenderScore(score, nullptr);

    int64_t quietFrom = 0;
    for (int64_t row : rows) {
        SCOPED_TRACE(row);
        const int64_t expected = ExactRowSample(row);
        EXPECT_EQ(RowToSample(23.2, row), expected);
        int64_t first = quietFrom;
        while (first < expected + 100 && out[2 * first] == 0 && out[2 * first + 1] == 0)
            ++first;
        EXPECT_EQ(first, expected);
        // The click (one row) and the master's high-pass tail are over well
        // before the next one.
        quietFrom = expected + 20000;
    }
}

// At width 0 a drum is the same on both sides; at width 1 its noise is drawn
// apart, so the sides differ (only a snare's tuned body is shared) at about
// the same level. width and spread can also be ramped.
TEST(Synth, DrumWidthSpreadsTheNoise) {
    for (const char* drum : {"snare", "hat", "clap", "riser"}) {
        SCOPED_TRACE(drum);
        for (const float width : {0.0f, 1.0f}) {
            SCOPED_TRACE(width);
            const Score score = MustParse(std::string(R"(
                rate 23.2
                length 40
                master loudness=off
                instrument d )") + drum + R"( gain=0.5 width=)" +
                                          std::to_string(width) + R"(
                instrument s synth
                pattern p 32
                  0 d - 24
                end
                play 0 p
                ramp 0 32 d width )" + std::to_string(width) +
                                          " " + std::to_string(width) + R"(
                ramp 0 32 s spread 0 1
            )");
            const std::vector<int16_t> out = RenderScore(score, nullptr);
            double ll = 0, rr = 0, lr = 0;
            for (size_t n = 0; n < out.size(); n += 2) {
                ll += double(out[n]) * out[n];
                rr += double(out[n + 1]) * out[n + 1];
                lr += double(out[n]) * out[n + 1];
            }
            ASSERT_GT(ll, 0.0);
            const double correlation = lr / std::sqrt(ll * rr);
            if (width == 0.0f) {
                EXPECT_GT(correlation, 0.999);
            } else {
                EXPECT_LT(correlation, 0.5);
                EXPECT_NEAR(10.0 * std::log10(rr / ll), 0.0, 1.0);
            }
        }
    }
}

// The master stage measures and limits the whole piece but must not move it.
TEST(Synth, MasterStageKeepsTimingAndMeetsItsTargets) {
    const Score score = MustParse(R"(
        rate 23.2
        length 120
        master loudness=-14 ceiling=-6
        instrument hiss synth wave=noise attack=0 decay=1 release=0.01
        instrument boom kick gain=4
        pattern p 64
          0 hiss C4 64
          hits boom 8 xxxxxxxx
        end
        play 7 p
    )");
    RenderReport report;
    const std::vector<int16_t> out = RenderScore(score, &report);
    int64_t first = 0;
    while (out[2 * first] == 0 && out[2 * first + 1] == 0)
        ++first;
    EXPECT_EQ(first, ExactRowSample(7));
    EXPECT_NEAR(report.loudnessLufs, -14.0, 0.1);
    EXPECT_LE(report.truePeakDb, -6.0 + 0.01);
    EXPECT_LT(report.limitDb, 0.0); // the kicks were loud enough to need it
}

TEST(Synth, SameScoreGivesTheSameBytes) {
    Score score;
    std::string error;
    ASSERT_TRUE(LoadScore(kFixtures + "every_instrument.txt", &score, &error)) << error;
    const std::vector<uint8_t> first = EncodeWav(RenderScore(score, nullptr), kSampleRate);
    const std::vector<uint8_t> second = EncodeWav(RenderScore(score, nullptr), kSampleRate);
    EXPECT_TRUE(first == second);

    // A real WAV of the whole score, and not silence.
    const size_t frames = static_cast<size_t>(RowToSample(23.2, score.lengthRows));
    ASSERT_EQ(first.size(), 44 + frames * 4);
    auto u32 = [&](size_t at) {
        return first[at] | first[at + 1] << 8 | first[at + 2] << 16 | uint32_t(first[at + 3]) << 24;
    };
    EXPECT_EQ(std::string(first.begin(), first.begin() + 4), "RIFF");
    EXPECT_EQ(u32(22) & 0xFFFF, 2u);  // channels
    EXPECT_EQ(u32(24), 44100u);       // sample rate
    EXPECT_EQ(u32(34) & 0xFFFF, 16u); // bits per sample
    EXPECT_EQ(u32(40), frames * 4);   // data bytes
    size_t loud = 0;
    for (size_t i = 44; i < first.size(); i += 2) {
        loud += std::abs(int16_t(first[i] | first[i + 1] << 8)) > 1000;
    }
    EXPECT_GT(loud, frames / 10);
}

// --- master measurements ---

namespace {

std::vector<float> StereoSine(double hz, double amplitude, double phase, double seconds) {
    const size_t frames = static_cast<size_t>(seconds * kSampleRate);
    std::vector<float> s(frames * 2);
    for (size_t n = 0; n < frames; ++n) {
        const double v = amplitude * std::sin(2.0 * M_PI * hz * n / kSampleRate + phase);
        s[2 * n] = s[2 * n + 1] = static_cast<float>(v);
    }
    return s;
}

} // namespace

// A 997 Hz tone is where K-weighting is flat by definition: a stereo sine of
// amplitude A reads 20 log10(A) LUFS.
TEST(Master, LoudnessOfTheReferenceTone) {
    const std::vector<float> tone = StereoSine(997.0, 0.1, 0.0, 5.0);
    EXPECT_NEAR(IntegratedLoudness(tone.data(), tone.size() / 2), -20.0, 0.05);
    const std::vector<float> silence(44100 * 2 * 2, 0.0f);
    EXPECT_EQ(IntegratedLoudness(silence.data(), silence.size() / 2), -200.0);
}

// A quarter-rate sine sampled 45 degrees off its crests never shows its peak
// on a sample; the true peak must still find it.
TEST(Master, TruePeakFindsPeaksBetweenSamples) {
    const std::vector<float> tone = StereoSine(kSampleRate / 4.0, 0.5, M_PI / 4.0, 1.0);
    float samplePeak = 0.0f;
    for (float v : tone)
        samplePeak = std::max(samplePeak, std::fabs(v));
    EXPECT_NEAR(samplePeak, 0.5 * std::sqrt(0.5), 1e-3);
    EXPECT_NEAR(TruePeak(tone.data(), tone.size() / 2), 0.5, 0.01);
}

TEST(Master, LimiterHoldsTheCeilingAndLeavesQuietPartsAlone) {
    std::vector<float> signal = StereoSine(220.0, 0.2, 0.0, 1.0);
    const std::vector<float> loud = StereoSine(3000.0, 1.5, 0.3, 0.5);
    signal.insert(signal.end(), loud.begin(), loud.end());
    const std::vector<float> original = signal;
    const float ceiling = 0.5f;
    LimitTruePeak(signal.data(), signal.size() / 2, ceiling);
    EXPECT_LE(TruePeak(signal.data(), signal.size() / 2), ceiling * 1.01);
    // Up to the look-ahead before the loud part, nothing changed.
    const size_t untouched = (44100 - 100) * 2;
    EXPECT_TRUE(std::equal(signal.begin(), signal.begin() + untouched, original.begin()));
}
