#pragma once
// The score: instruments, effect settings, section markers and every note of
// one piece, read from the text format described in music/score.txt. Parsing
// only: no sound is made here, so the reader can be tested on its own.
//
// Times are in rows (the demo's track rows); the renderer turns a row into a
// sample position on its own, so no rounding error accumulates over the piece.
// The reader expands patterns, repeats, transpositions and arpeggios into a
// flat list of events sorted by row. It does NOT check the musical sense of a
// score (a note may lie past the end and is then simply not heard).
#include <cstdint>
#include <string>
#include <vector>

namespace synth {

enum class InstrumentType { Synth, Kick, Snare, Hat, Clap, Riser };

// Every instrument setting is a float in one table so that the reader can take
// any of them as key=value and a ramp can move any of them over time.
enum Param {
    kGain,    // linear output level
    kPan,     // -1 left .. 1 right
    kReverb,  // send level to the reverb
    kDelay,   // send level to the delay
    kDuck,    // 0..1: how far the level dips on each kick (side-chain feel)
    kWave,    // Wave
    kUnison,  // oscillators per note, 1..7
    kDetune,  // spread of the unison oscillators, semitones
    kSpread,  // stereo width of the unison oscillators, 0..1
    kSub,     // level of a sine one octave below the note
    kNoise,   // level of white noise mixed into the oscillators
    kAttack,  // seconds
    kDecay,   // seconds for the level to fall most of the way (to about 5%)
    kSustain, // level held while the note is down, 0..1
    kRelease, // seconds
    kFilter,  // Filter
    kCutoff,  // Hz
    kRes,     // resonance, 0..1
    kFenv,    // Hz added to the cutoff at the start of a note
    kFdecay,  // seconds for that addition to decay
    kPitch,   // semitones added at the start of a note
    kPdecay,  // seconds for that addition to decay
    kVib,     // vibrato depth, semitones
    kVibRate, // vibrato rate, Hz
    kDrive,   // saturation amount, 0 = clean
    kTone,    // drums: body frequency, Hz
    kSweep,   // kick: starting frequency; riser: final cutoff, Hz
    kMono,    // 1: a new note ends the previous one
    kWidth,   // drums: 0 the same noise on both sides (mono) .. 1 unrelated noise per side
    kParamCount
};

enum Wave { kSaw, kSquare, kTriangle, kSine, kWhiteNoise };
enum Filter { kNoFilter, kLowPass, kHighPass, kBandPass };

struct Instrument {
    std::string name;
    InstrumentType type = InstrumentType::Synth;
    float params[kParamCount] = {};
};

// One note. A drum ignores the pitch.
struct Event {
    int64_t row = 0;
    int instrument = 0; // index into Score::instruments
    float midiNote = 60.0f;
    int64_t lengthRows = 1;
    float velocity = 1.0f;
};

// A parameter moved in a straight line from `from` at fromRow to `to` at
// toRow, and held at `to` afterwards (until a later ramp of the same one).
struct Ramp {
    int64_t fromRow = 0;
    int64_t toRow = 0;
    int instrument = 0;
    Param param = kGain;
    float from = 0.0f;
    float to = 0.0f;
};

struct Section {
    int64_t row = 0;
    std::string name;
};

struct ReverbSettings {
    float size = 0.8f; // 0..1, longer tail
    float damp = 0.4f; // 0..1, darker tail
    float gain = 1.0f;
};

struct DelaySettings {
    int64_t rows = 6; // echo time, locked to the rows
    float feedback = 0.35f;
    float tone = 4000.0f; // low-pass in the feedback path, Hz
    float gain = 1.0f;
    float reverb = 0.2f; // share of the echoes sent on to the reverb
};

struct MasterSettings {
    bool normalise = true;
    float loudnessLufs = -14.0f; // integrated loudness the master aims at
    float ceilingDb = -1.5f;     // true-peak ceiling of the limiter, dBTP
};

struct Score {
    double rowsPerSecond = 23.2;
    int64_t lengthRows = 0;
    int64_t fadeFromRow = -1; // -1: no fade
    int64_t fadeToRow = -1;
    ReverbSettings reverb;
    DelaySettings delay;
    MasterSettings master;
    std::vector<Instrument> instruments;
    std::vector<Event> events; // sorted by row, stable in score order
    std::vector<Ramp> ramps;   // sorted by fromRow
    std::vector<Section> sections;
};

// Reads a score from text. fileName is used only in messages. On failure
// returns false and sets *error to one line "FILE:LINE: message"; *score is
// then unspecified.
bool ParseScore(const std::string& text, const std::string& fileName, Score* score,
                std::string* error);

// Reads the file at path and parses it as above. A file that cannot be read
// (missing, a folder, a FIFO, ...) is reported as "PATH: reason", e.g.
// "PATH: cannot open: No such file or directory".
bool LoadScore(const std::string& path, Score* score, std::string* error);

} // namespace synth
