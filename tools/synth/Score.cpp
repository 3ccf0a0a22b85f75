/*
 * Turns score text into a Score. Run reads the text line by line, cuts off '#' comments, and
 * passes each line's words to Line at the top level or to PatternLine while a pattern is open
 * between 'pattern' and 'end'. Patterns live only in the parser: 'play' copies a pattern's events,
 * shifted, repeated and transposed, into either the score's event list or the pattern being
 * defined. Nested patterns are therefore expanded as they are read, and a pattern must be defined
 * before it is played. Instruments must likewise come before any line that names them, because
 * events store their index. The first failing check stops the parse with one "FILE:LINE: message"
 * in *error; on success, events and ramps are sorted by row.
 */
#include "Score.h"

#include "Printable.h"
#include "RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace synth {

namespace {

// One row of the settings table: the key used in key=value, the value an instrument starts with,
// and the inclusive range that SetParam and ramps accept.
struct ParamInfo {
    const char* name;
    float defaultValue;
    float minValue;
    float maxValue;
};

// Order follows enum Param.
const ParamInfo kParams[kParamCount] = {
    {"gain", 1.0f, 0.0f, 16.0f},
    {"pan", 0.0f, -1.0f, 1.0f},
    {"reverb", 0.0f, 0.0f, 4.0f},
    {"delay", 0.0f, 0.0f, 4.0f},
    {"duck", 0.0f, 0.0f, 1.0f},
    {"wave", kSaw, kSaw, kWhiteNoise},
    {"unison", 1.0f, 1.0f, 7.0f},
    {"detune", 0.0f, 0.0f, 12.0f},
    {"spread", 0.5f, 0.0f, 1.0f},
    {"sub", 0.0f, 0.0f, 4.0f},
    {"noise", 0.0f, 0.0f, 4.0f},
    {"attack", 0.002f, 0.0f, 30.0f},
    {"decay", 0.3f, 0.001f, 30.0f},
    {"sustain", 1.0f, 0.0f, 1.0f},
    {"release", 0.05f, 0.001f, 30.0f},
    {"filter", kNoFilter, kNoFilter, kBandPass},
    {"cutoff", 20000.0f, 20.0f, 20000.0f},
    {"res", 0.0f, 0.0f, 1.0f},
    {"fenv", 0.0f, -20000.0f, 20000.0f},
    {"fdecay", 0.2f, 0.001f, 30.0f},
    {"pitch", 0.0f, -48.0f, 48.0f},
    {"pdecay", 0.05f, 0.001f, 30.0f},
    {"vib", 0.0f, 0.0f, 12.0f},
    {"vibrate", 5.0f, 0.0f, 40.0f},
    {"drive", 0.0f, 0.0f, 50.0f},
    {"tone", 50.0f, 10.0f, 10000.0f},
    {"sweep", 200.0f, 10.0f, 20000.0f},
    {"mono", 0.0f, 0.0f, 1.0f},
    {"width", 0.0f, 0.0f, 1.0f},
};

// Indexed by the Wave and Filter enums. A name's position is the float SetParam stores for it, so
// the order must match those enums.
const char* const kWaveNames[] = {"saw", "square", "triangle", "sine", "noise"};
const char* const kFilterNames[] = {"none", "lp", "hp", "bp"};

struct TypeInfo {
    const char* name;
    InstrumentType type;
};
// Maps the TYPE word of an 'instrument' line to its type by exact, case-sensitive match.
const TypeInfo kTypes[] = {
    {"synth", InstrumentType::Synth}, {"kick", InstrumentType::Kick},
    {"snare", InstrumentType::Snare}, {"hat", InstrumentType::Hat},
    {"clap", InstrumentType::Clap},   {"riser", InstrumentType::Riser},
};

// Drums start from settings that already sound like the drum, so that a
// score names only what it changes.
void SetDefaults(Instrument* instrument) {
    // Table defaults come first, then the type's overrides. The key=value words on the instrument
    // line are applied after this function, so they win over both.
    for (int i = 0; i < kParamCount; ++i) {
        instrument->params[i] = kParams[i].defaultValue;
    }
    float* p = instrument->params;
    switch (instrument->type) {
    case InstrumentType::Kick:
        p[kTone] = 48.0f, p[kSweep] = 190.0f, p[kPdecay] = 0.03f, p[kDecay] = 0.4f;
        p[kNoise] = 0.3f;
        break;
    case InstrumentType::Snare:
        p[kTone] = 190.0f, p[kDecay] = 0.18f, p[kNoise] = 0.7f, p[kCutoff] = 1800.0f;
        break;
    case InstrumentType::Hat:
        p[kDecay] = 0.05f, p[kCutoff] = 7000.0f;
        break;
    case InstrumentType::Clap:
        p[kDecay] = 0.15f, p[kCutoff] = 1200.0f;
        break;
    case InstrumentType::Riser:
        p[kCutoff] = 300.0f, p[kSweep] = 8000.0f, p[kRes] = 0.4f, p[kRelease] = 0.02f;
        break;
    case InstrumentType::Synth:
        break;
    }
}

// Limits that keep a damaged or hostile score from asking for unbounded memory:
// numbers stay far from overflow, and the notes of nested repeats are counted.
const int64_t kMaxNumber = 1000000000;
// 1u << 20 = 1048576 notes, the most that one pattern or the top-level event list may hold.
const size_t kMaxEvents = 1u << 20;
// Compared with lengthRows / rowsPerSecond in Run; at the default 23.2 rows per second this is
// 83520 rows.
const double kMaxSeconds = 3600.0;

// A named block of notes that exists only during parsing. Once stored, lengthRows is positive; it
// sets both how far each repeat shifts and which rows the pattern's notes may start on.
struct PatternDef {
    std::string name;
    int64_t lengthRows = 0;
    std::vector<Event> events; // rows relative to the pattern's start
};

// One parse of one text. State carried from line to line: the current line number for messages,
// the patterns defined so far, and the pattern being filled, if any.
class Parser {
  public:
    Parser(const std::string& fileName, Score* score, std::string* error)
        : mFileName(fileName), mScore(score), mError(error) {}

    bool Run(const std::string& text);

  private:
    // Always returns false, so a check can end with return Fail(...). mLine is the line being read
    // unless the caller has set it first.
    bool Fail(const std::string& message) {
        // Messages quote words of the score, which may be any bytes at all.
        *mError =
            mFileName + ":" + std::to_string(mLine) + ": " + platform::Printable(message, 200);
        return false;
    }

    bool Line(const std::vector<std::string>& words);
    bool PatternLine(const std::vector<std::string>& words);
    bool Play(const std::vector<std::string>& words, std::vector<Event>* out, int64_t limitRows);
    bool Int(const std::string& word, const char* what, int64_t* out);
    bool Float(const std::string& word, const char* what, float* out);
    bool Note(const std::string& word, float* midi);
    bool Notes(const std::string& word, std::vector<float>* midi);
    bool InstrumentIndex(const std::string& word, int* index);
    bool SetParam(Instrument* instrument, const std::string& key, const std::string& value);
    bool KeyValue(const std::string& word, std::string* key, std::string* value);
    bool AddPatternEvent(int64_t row, int instrument, float midi, int64_t lengthRows,
                         float velocity);

    std::string mFileName;
    Score* mScore;
    std::string* mError;
    int mLine = 0;
    // Grows only on a top-level 'pattern' line, never while a pattern is open, so mOpenPattern
    // keeps pointing at a live element.
    std::vector<PatternDef> mPatterns;
    // Non-null between 'pattern' and 'end'; it decides whether a line goes to Line or to
    // PatternLine.
    PatternDef* mOpenPattern = nullptr;
    // Line where the open pattern began, used for the message when its 'end' never comes.
    int mOpenPatternLine = 0;
};

// Everything from the first '#' on is dropped, then the rest is split on whitespace, so a
// comment-only line yields no words.
std::vector<std::string> SplitWords(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line.substr(0, line.find('#')));
    std::string word;
    while (in >> word) {
        words.push_back(word);
    }
    return words;
}

bool Parser::Run(const std::string& text) {
    *mScore = Score();
    // The score was reset just above, so a failed parse leaves only what was read before the
    // failing line.
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        ++mLine;
        const std::vector<std::string> words = SplitWords(line);
        // Blank and comment-only lines are skipped but still counted in mLine.
        if (words.empty()) {
            continue;
        }
        if (!(mOpenPattern ? PatternLine(words) : Line(words))) {
            return false;
        }
    }
    if (mOpenPattern) {
        // Points the message at the unclosed 'pattern' line rather than at the end of the text.
        mLine = mOpenPatternLine;
        return Fail("pattern '" + mOpenPattern->name + "' has no 'end'");
    }
    if (mScore->lengthRows <= 0) {
        mLine = std::max(mLine, 1);
        return Fail("the score has no 'length'");
    }
    // Example: length 83520 at 23.2 rows per second is exactly 3600 s and passes; one more row
    // fails.
    if (mScore->lengthRows / mScore->rowsPerSecond > kMaxSeconds) {
        return Fail("the score is longer than an hour");
    }
    // Stable, so notes on the same row keep the order in which they were written or copied; ramps
    // with equal fromRow likewise keep score order.
    std::stable_sort(mScore->events.begin(), mScore->events.end(),
                     [](const Event& a, const Event& b) { return a.row < b.row; });
    std::stable_sort(mScore->ramps.begin(), mScore->ramps.end(),
                     [](const Ramp& a, const Ramp& b) { return a.fromRow < b.fromRow; });
    return true;
}

bool Parser::Line(const std::vector<std::string>& w) {
    const std::string& keyword = w[0];
    const size_t n = w.size();
    if (keyword == "rate") {
        float rate = 0.0f;
        if (n != 2)
            return Fail("usage: rate ROWS_PER_SECOND");
        // Float runs first for its checks (whole word numeric, finite, at most 1e9 in magnitude);
        // only a word that passed is read again.
        if (!Float(w[1], "rate", &rate))
            return false;
        if (rate <= 0.0f)
            return Fail("rate must be positive");
        // Parsed again in double so that 23.2 stays as close as a double gets.
        mScore->rowsPerSecond = std::strtod(w[1].c_str(), nullptr);
        return true;
    }
    if (keyword == "length") {
        if (n != 2)
            return Fail("usage: length ROWS");
        if (!Int(w[1], "length", &mScore->lengthRows))
            return false;
        if (mScore->lengthRows <= 0)
            return Fail("length must be positive");
        return true;
    }
    if (keyword == "fade") {
        if (n != 3)
            return Fail("usage: fade FROM_ROW TO_ROW");
        if (!Int(w[1], "fade start", &mScore->fadeFromRow) ||
            !Int(w[2], "fade end", &mScore->fadeToRow)) {
            return false;
        }
        if (mScore->fadeFromRow < 0 || mScore->fadeToRow <= mScore->fadeFromRow) {
            return Fail("fade needs 0 <= FROM_ROW < TO_ROW");
        }
        return true;
    }
    // Each word after the keyword is a key=value applied at once. A later failing word leaves the
    // earlier ones set, and a repeated key keeps its last value.
    if (keyword == "master" || keyword == "reverb" || keyword == "delay") {
        for (size_t i = 1; i < n; ++i) {
            std::string key, value;
            if (!KeyValue(w[i], &key, &value))
                return false;
            // Checked before Float, which would reject "off". Any numeric loudness turns
            // normalising back on.
            if (keyword == "master" && key == "loudness" && value == "off") {
                mScore->master.normalise = false;
                continue;
            }
            float v = 0.0f;
            if (!Float(value, key.c_str(), &v))
                return false;
            if (keyword == "master" && key == "loudness") {
                mScore->master.normalise = true, mScore->master.loudnessLufs = v;
            } else if (keyword == "master" && key == "ceiling") {
                if (v > 0.0f)
                    return Fail("ceiling must be at most 0 dB");
                mScore->master.ceilingDb = v;
            } else if (keyword == "reverb" && (key == "size" || key == "damp")) {
                if (v < 0.0f || v > 1.0f)
                    return Fail(key + " must be within 0..1");
                (key == "size" ? mScore->reverb.size : mScore->reverb.damp) = v;
            } else if (keyword == "reverb" && key == "gain") {
                mScore->reverb.gain = v;
            } else if (keyword == "delay" && key == "rows") {
                // The value has already passed Float, so "2.5" gets this far and is then refused
                // by Int.
                int64_t rows = 0;
                if (!Int(value, "delay rows", &rows))
                    return false;
                if (rows < 1 || rows > 64)
                    return Fail("delay rows must be within 1..64");
                mScore->delay.rows = rows;
            } else if (keyword == "delay" && key == "feedback") {
                // Feedback must stay below 1; 0 is allowed.
                if (v < 0.0f || v >= 1.0f)
                    return Fail("feedback must be within 0..1");
                mScore->delay.feedback = v;
            } else if (keyword == "delay" && key == "tone") {
                mScore->delay.tone = v;
            } else if (keyword == "delay" && key == "gain") {
                mScore->delay.gain = v;
            } else if (keyword == "delay" && key == "reverb") {
                mScore->delay.reverb = v;
            } else {
                return Fail("'" + keyword + "' has no setting '" + key + "'");
            }
        }
        return true;
    }
    if (keyword == "instrument") {
        if (n < 3)
            return Fail("usage: instrument NAME TYPE [key=value ...]");
        // Names must be unique, since later lines refer to instruments by name and InstrumentIndex
        // takes the first match.
        for (const Instrument& other : mScore->instruments) {
            if (other.name == w[1])
                return Fail("instrument '" + w[1] + "' is defined twice");
        }
        Instrument instrument;
        instrument.name = w[1];
        const TypeInfo* type = nullptr;
        for (const TypeInfo& t : kTypes) {
            if (w[2] == t.name)
                type = &t;
        }
        if (!type)
            return Fail("unknown instrument type '" + w[2] + "'");
        instrument.type = type->type;
        // The type must be set before SetDefaults, which reads it to pick the overrides.
        SetDefaults(&instrument);
        for (size_t i = 3; i < n; ++i) {
            std::string key, value;
            if (!KeyValue(w[i], &key, &value) || !SetParam(&instrument, key, value)) {
                return false;
            }
        }
        // Appended only after every key=value has passed, so a failing line adds no instrument.
        mScore->instruments.push_back(instrument);
        return true;
    }
    if (keyword == "section") {
        Section section;
        if (n != 3)
            return Fail("usage: section ROW NAME");
        if (!Int(w[1], "section row", &section.row))
            return false;
        // Sections are not sorted later; they keep file order.
        if (section.row < 0)
            return Fail("section row must not be negative");
        section.name = w[2];
        mScore->sections.push_back(section);
        return true;
    }
    if (keyword == "pattern") {
        PatternDef pattern;
        if (n != 3)
            return Fail("usage: pattern NAME ROWS");
        for (const PatternDef& other : mPatterns) {
            if (other.name == w[1])
                return Fail("pattern '" + w[1] + "' is defined twice");
        }
        pattern.name = w[1];
        if (!Int(w[2], "pattern length", &pattern.lengthRows))
            return false;
        if (pattern.lengthRows <= 0)
            return Fail("pattern length must be positive");
        // mOpenPattern is taken after push_back, which may move the vector's elements.
        mPatterns.push_back(pattern);
        mOpenPattern = &mPatterns.back();
        mOpenPatternLine = mLine;
        return true;
    }
    // -1 means no row limit at the top level; note rows are not checked against the score length.
    if (keyword == "play")
        return Play(w, &mScore->events, -1);
    if (keyword == "ramp") {
        Ramp ramp;
        if (n != 7)
            return Fail("usage: ramp FROM_ROW TO_ROW INSTRUMENT PARAM FROM TO");
        // The instrument must already be defined; its index, not its name, is stored in the ramp.
        if (!Int(w[1], "ramp start", &ramp.fromRow) || !Int(w[2], "ramp end", &ramp.toRow) ||
            !InstrumentIndex(w[3], &ramp.instrument)) {
            return false;
        }
        if (ramp.fromRow < 0 || ramp.toRow <= ramp.fromRow) {
            return Fail("ramp needs 0 <= FROM_ROW < TO_ROW");
        }
        int param = -1;
        for (int i = 0; i < kParamCount; ++i) {
            if (w[4] == kParams[i].name)
                param = i;
        }
        if (param < 0)
            return Fail("unknown setting '" + w[4] + "'");
        // Only these eight settings may change over time.
        if (param != kGain && param != kCutoff && param != kReverb && param != kDelay &&
            param != kRes && param != kPan && param != kWidth && param != kSpread) {
            return Fail("'" + w[4] +
                        "' cannot be ramped (gain, pan, cutoff, res, reverb, delay, "
                        "spread, width can)");
        }
        ramp.param = static_cast<Param>(param);
        if (!Float(w[5], "ramp start value", &ramp.from) ||
            !Float(w[6], "ramp end value", &ramp.to)) {
            return false;
        }
        const ParamInfo& info = kParams[param];
        // Both ends are checked against the range an instrument line would accept, e.g. res within
        // 0..1.
        for (float v : {ramp.from, ramp.to}) {
            if (v < info.minValue || v > info.maxValue) {
                char range[64];
                std::snprintf(range, sizeof range, "%g..%g", info.minValue, info.maxValue);
                return Fail(std::string(info.name) + " must be within " + range);
            }
        }
        mScore->ramps.push_back(ramp);
        return true;
    }
    if (keyword == "end")
        return Fail("'end' without 'pattern'");
    return Fail("unknown keyword '" + keyword + "'");
}

bool Parser::AddPatternEvent(int64_t row, int instrument, float midi, int64_t lengthRows,
                             float velocity) {
    // Counted before the push, so a pattern never ends up with more than kMaxEvents notes.
    if (mOpenPattern->events.size() >= kMaxEvents)
        return Fail("too many notes in one pattern");
    // A note must start inside the pattern; its length may run past the pattern's end.
    if (row < 0 || row >= mOpenPattern->lengthRows) {
        return Fail("row " + std::to_string(row) + " is outside the pattern (" +
                    std::to_string(mOpenPattern->lengthRows) + " rows)");
    }
    Event e;
    e.row = row;
    e.instrument = instrument;
    e.midiNote = midi;
    e.lengthRows = lengthRows;
    e.velocity = velocity;
    mOpenPattern->events.push_back(e);
    return true;
}

bool Parser::PatternLine(const std::vector<std::string>& w) {
    const size_t n = w.size();
    // 'end' closes the pattern. The pattern stays in mPatterns and can be played from then on.
    if (w[0] == "end") {
        if (n != 1)
            return Fail("usage: end");
        mOpenPattern = nullptr;
        return true;
    }
    // The open pattern's length is the limit, so a copied pattern must fit inside it.
    if (w[0] == "play")
        return Play(w, &mOpenPattern->events, mOpenPattern->lengthRows);
    if (w[0] == "hits") {
        // One character per step: x full, o soft, . rest.
        int instrument = 0;
        int64_t step = 0;
        float midi = 60.0f;
        if (n != 4 && n != 5)
            return Fail("usage: hits INSTRUMENT STEP_ROWS GRID [NOTE]");
        if (!InstrumentIndex(w[1], &instrument) || !Int(w[2], "step", &step))
            return false;
        if (step < 1)
            return Fail("step must be at least 1 row");
        if (n == 5 && !Note(w[4], &midi))
            return false;
        const std::string& grid = w[3];
        // Example: step 4 with grid "x.o." gives two notes, one at row 0 with velocity 1 and one
        // at row 8 with velocity 0.5, each 4 rows long.
        for (size_t i = 0; i < grid.size(); ++i) {
            const char c = grid[i];
            if (c == '.')
                continue;
            if (c != 'x' && c != 'o') {
                return Fail(std::string("grid character '") + c + "' is not x, o or .");
            }
            const float velocity = c == 'x' ? 1.0f : 0.5f;
            if (!AddPatternEvent(static_cast<int64_t>(i) * step, instrument, midi, step,
                                 velocity)) {
                return false;
            }
        }
        return true;
    }
    if (w[0] == "arp") {
        // Cycles through the notes, one every STEP rows, for LENGTH rows.
        int64_t row = 0, step = 0, length = 0;
        int instrument = 0;
        if (n < 6)
            return Fail("usage: arp ROW INSTRUMENT STEP_ROWS LENGTH_ROWS NOTE...");
        if (!Int(w[1], "row", &row) || !InstrumentIndex(w[2], &instrument) ||
            !Int(w[3], "step", &step) || !Int(w[4], "length", &length)) {
            return false;
        }
        if (step < 1 || length < 1)
            return Fail("step and length must be at least 1 row");
        std::vector<float> notes;
        for (size_t i = 5; i < n; ++i) {
            float midi = 0.0f;
            if (!Note(w[i], &midi))
                return false;
            notes.push_back(midi);
        }
        // Example: ROW 0, STEP 2, LENGTH 7 and notes C4 E4 give k = 0..3, at rows 0, 2, 4 and 6,
        // with notes C4, E4, C4, E4. Since n is at least 6, notes has at least one entry for the
        // modulo.
        for (int64_t k = 0; k * step < length; ++k) {
            const float midi = notes[static_cast<size_t>(k) % notes.size()];
            if (!AddPatternEvent(row + k * step, instrument, midi, step, 1.0f))
                return false;
        }
        return true;
    }
    // ROW INSTRUMENT NOTE[,NOTE...] LENGTH [VELOCITY]
    int64_t row = 0, length = 0;
    int instrument = 0;
    float velocity = 1.0f;
    std::vector<float> notes;
    if (n != 4 && n != 5) {
        return Fail("expected ROW INSTRUMENT NOTES LENGTH [VELOCITY], 'hits', 'arp' or 'end'");
    }
    if (!Int(w[0], "row", &row) || !InstrumentIndex(w[1], &instrument) || !Notes(w[2], &notes) ||
        !Int(w[3], "length", &length)) {
        return false;
    }
    if (length < 1)
        return Fail("length must be at least 1 row");
    if (n == 5) {
        if (!Float(w[4], "velocity", &velocity))
            return false;
        if (velocity < 0.0f || velocity > 1.0f)
            return Fail("velocity must be within 0..1");
    }
    // Each note of a chord such as C4,E4,G4 becomes its own event on the same row, with the same
    // length and velocity.
    for (float midi : notes) {
        if (!AddPatternEvent(row, instrument, midi, length, velocity))
            return false;
    }
    return true;
}

// play ROW PATTERN [times=N] [transpose=SEMITONES] [rows=N] [as=INSTRUMENT]:
// copies the pattern's notes into out. rows=N keeps only the notes that start
// in the first N rows of the copy (of all its repeats together); as=INSTRUMENT
// gives every note to that instrument, so one line can be doubled by another
// sound. Inside a pattern, limitRows is its length and every copied note must
// start within it; at the top level it is -1.
bool Parser::Play(const std::vector<std::string>& w, std::vector<Event>* out, int64_t limitRows) {
    // rows = -1 means the whole span; as = -1 keeps each note's own instrument.
    int64_t row = 0, times = 1, transpose = 0, rows = -1;
    int as = -1;
    const size_t n = w.size();
    if (n < 3) {
        return Fail("usage: play ROW PATTERN [times=N] [transpose=SEMITONES] [rows=N] "
                    "[as=INSTRUMENT]");
    }
    if (!Int(w[1], "row", &row))
        return false;
    if (row < 0)
        return Fail("row must not be negative");
    const PatternDef* pattern = nullptr;
    for (const PatternDef& p : mPatterns) {
        // The open pattern is skipped, so a pattern cannot copy into itself. Names are unique, so
        // at most one pattern matches.
        if (p.name == w[2] && &p != mOpenPattern)
            pattern = &p;
    }
    if (!pattern)
        return Fail("unknown pattern '" + w[2] + "'");
    for (size_t i = 3; i < n; ++i) {
        std::string key, value;
        if (!KeyValue(w[i], &key, &value))
            return false;
        if (key == "times") {
            if (!Int(value, "times", &times))
                return false;
            if (times < 1 || times > 10000)
                return Fail("times must be within 1..10000");
        } else if (key == "transpose") {
            if (!Int(value, "transpose", &transpose))
                return false;
            if (transpose < -48 || transpose > 48)
                return Fail("transpose must be within -48..48");
        } else if (key == "rows") {
            if (!Int(value, "rows", &rows))
                return false;
            if (rows < 1)
                return Fail("rows must be at least 1");
        } else if (key == "as") {
            if (!InstrumentIndex(value, &as))
                return false;
        } else {
            return Fail("'play' has no setting '" + key + "'");
        }
    }
    // Example: a 16-row pattern with times=4 spans 64 rows. rows=40 cuts this to 40 and drops
    // every note of the third repeat from its row 8 on. With times at most 10000 and lengths at
    // most 1e9, the product stays far inside int64.
    const int64_t spanRows =
        rows < 0 ? times * pattern->lengthRows : std::min(rows, times * pattern->lengthRows);
    if (limitRows >= 0 && row + spanRows > limitRows) {
        return Fail("pattern '" + pattern->name + "' runs past the end of this pattern");
    }
    // Counts every note of every repeat, including those that rows= will drop, so it is an upper
    // bound. out->size() never exceeds kMaxEvents, so the subtraction cannot wrap.
    if (pattern->events.size() * static_cast<size_t>(times) > kMaxEvents - out->size()) {
        return Fail("too many notes (more than " + std::to_string(kMaxEvents) + ")");
    }
    for (int64_t k = 0; k < times; ++k) {
        for (Event e : pattern->events) {
            const int64_t offset = k * pattern->lengthRows + e.row;
            if (offset >= spanRows)
                continue;
            e.row = row + offset;
            e.midiNote += static_cast<float>(transpose);
            if (as >= 0)
                e.instrument = as;
            // Checked after transposing, so transpose=12 on a pattern holding G9 fails at that
            // note; events copied before it are already in out.
            if (e.midiNote < 0.0f || e.midiNote > 127.0f) {
                return Fail("transposed note is outside 0..127");
            }
            out->push_back(e);
        }
    }
    return true;
}

// The number is read in base 10 and must use the whole word. errno is cleared first so that ERANGE
// can only come from this call. The ±1e9 bound keeps products, such as times by a pattern length,
// far from int64 overflow.
bool Parser::Int(const std::string& word, const char* what, int64_t* out) {
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(word.c_str(), &end, 10);
    if (word.empty() || *end != '\0' || errno == ERANGE) {
        return Fail(std::string(what) + ": '" + word + "' is not a whole number");
    }
    if (v > kMaxNumber || v < -kMaxNumber) {
        return Fail(std::string(what) + ": '" + word + "' is out of range");
    }
    *out = v;
    return true;
}

// Non-finite values such as "inf" or "nan" and magnitudes above 1e9 are refused; the double is
// then narrowed to float.
bool Parser::Float(const std::string& word, const char* what, float* out) {
    char* end = nullptr;
    const double v = std::strtod(word.c_str(), &end);
    if (word.empty() || *end != '\0' || !std::isfinite(v) || std::fabs(v) > 1e9) {
        return Fail(std::string(what) + ": '" + word + "' is not a number");
    }
    *out = static_cast<float>(v);
    return true;
}

// C4 is MIDI note 60; sharps with '#', flats with 'b': F#2, Bb3, C-1.
bool Parser::Note(const std::string& word, float* midi) {
    // "-" stands for note 60.
    if (word == "-") {
        *midi = 60.0f;
        return true;
    }
    // Indexed by letter - 'A'; the range check on letter keeps the index within 0..6.
    static const int kSemitones[] = {9, 11, 0, 2, 4, 5, 7}; // A..G
    size_t i = 0;
    const char letter = word.empty() ? '\0' : word[i++];
    if (letter < 'A' || letter > 'G')
        return Fail("'" + word + "' is not a note such as C4 or Bb3");
    int semitone = kSemitones[letter - 'A'];
    if (i < word.size() && word[i] == '#')
        ++semitone, ++i;
    else if (i < word.size() && word[i] == 'b')
        --semitone, ++i;
    int64_t octave = 0;
    const std::string rest = word.substr(i);
    // The octave is one or two characters read by Int, so "-1" up to "99" get through here, and
    // the range check below rejects the rest. Example: Bb3 is 10 + 12 * 4 = 58, C-1 is 0 and G9 is
    // 127, while Cb-1 gives -1 and fails. If Int fails, it has already written a message, which
    // the Fail here replaces.
    if (rest.empty() || rest.size() > 2 || !Int(rest, "octave", &octave)) {
        return Fail("'" + word + "' is not a note such as C4 or Bb3");
    }
    const int64_t value = 12 * (octave + 1) + semitone;
    if (value < 0 || value > 127)
        return Fail("note '" + word + "' is outside C-1..G9");
    *midi = static_cast<float>(value);
    return true;
}

bool Parser::Notes(const std::string& word, std::vector<float>* midi) {
    size_t start = 0;
    while (true) {
        // The word is split at commas. An empty part, as in "C4,,E4" or with a trailing comma,
        // reaches Note as an empty word and fails. For the last part, comma is npos, and npos -
        // start takes the rest of the word.
        const size_t comma = word.find(',', start);
        float note = 0.0f;
        if (!Note(word.substr(start, comma - start), &note))
            return false;
        midi->push_back(note);
        if (comma == std::string::npos)
            return true;
        start = comma + 1;
    }
}

// First exact match by name. The index is a position in instruments, which only grows, so stored
// indices stay valid.
bool Parser::InstrumentIndex(const std::string& word, int* index) {
    for (size_t i = 0; i < mScore->instruments.size(); ++i) {
        if (mScore->instruments[i].name == word) {
            *index = static_cast<int>(i);
            return true;
        }
    }
    return Fail("unknown instrument '" + word + "'");
}

bool Parser::KeyValue(const std::string& word, std::string* key, std::string* value) {
    const size_t eq = word.find('=');
    // Split at the first '=', so the value may itself contain '='; an empty key or an empty value
    // is refused.
    if (eq == std::string::npos || eq == 0 || eq + 1 == word.size()) {
        return Fail("expected key=value, found '" + word + "'");
    }
    *key = word.substr(0, eq);
    *value = word.substr(eq + 1);
    return true;
}

bool Parser::SetParam(Instrument* instrument, const std::string& key, const std::string& value) {
    int param = -1;
    for (int i = 0; i < kParamCount; ++i) {
        if (key == kParams[i].name)
            param = i;
    }
    if (param < 0)
        return Fail("unknown setting '" + key + "'");
    float v = 0.0f;
    // wave and filter take names, not numbers. The index found becomes the value, which then
    // passes the same range check as any other setting.
    if (param == kWave || param == kFilter) {
        const char* const* names = param == kWave ? kWaveNames : kFilterNames;
        const int count = param == kWave ? 5 : 4;
        v = -1.0f;
        for (int i = 0; i < count; ++i) {
            if (value == names[i])
                v = static_cast<float>(i);
        }
        if (v < 0.0f)
            return Fail("unknown " + key + " '" + value + "'");
    } else if (!Float(value, key.c_str(), &v)) {
        return false;
    }
    const ParamInfo& info = kParams[param];
    if (v < info.minValue || v > info.maxValue) {
        char range[64];
        std::snprintf(range, sizeof range, "%g..%g", info.minValue, info.maxValue);
        return Fail(key + " must be within " + range);
    }
    instrument->params[param] = v;
    return true;
}

} // namespace

// Each call uses a fresh Parser, so no patterns or line count carry over between scores.
bool ParseScore(const std::string& text, const std::string& fileName, Score* score,
                std::string* error) {
    Parser parser(fileName, score, error);
    return parser.Run(text);
}

bool LoadScore(const std::string& path, Score* score, std::string* error) {
    // Scores are a few kilobytes; the bound only limits what a wrong path costs.
    const size_t kMaxScoreBytes = 64u << 20;
    std::string text;
    std::string reason;
    // A read failure is reported as the path followed by the reason; parse messages use the path
    // as the file name.
    if (!platform::ReadRegularFile(path.c_str(), kMaxScoreBytes, &text, &reason)) {
        *error = path + ": " + reason;
        return false;
    }
    return ParseScore(text, path, score, error);
}

} // namespace synth
