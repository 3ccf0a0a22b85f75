/*
 * Turns a score into interleaved stereo 16-bit samples, working in blocks of 512 frames. For each
 * block, Mix refreshes the ramped instrument settings and starts the voices whose events fall in
 * the block. It renders each voice additively into its instrument's bus through RenderSynth or
 * RenderDrum, then drops the voices that have ended. It then mixes the buses with kick ducking and
 * pan, and sends them into a shared ping-pong delay and reverb. After all blocks it removes DC and
 * applies the fade, and RenderScore can then set the loudness by repeated gain and true-peak
 * limiting before quantising.
 */
#include "Synth.h"

#include "Master.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace synth {

namespace {

const double kPi = 3.14159265358979323846;
const double kFs = kSampleRate;
// Voices render in blocks; pitch, filter and envelope settings that are costly
// to compute change every kControl samples, far below audible stepping.
const int kBlock = 512;
const int kControl = 16;

// --- building blocks ---

// xorshift32: tiny, fast and the same on every platform, unlike std::rand.
struct Noise {
    // Seed replaces a zero seed because xorshift maps an all-zero state to itself forever.
    uint32_t state = 0x9E3779B9u;
    void Seed(uint32_t seed) { state = seed ? seed : 0x9E3779B9u; }
    float Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // The top 24 bits, 0 to 16777215, are scaled by 2/2^24 and shifted down by 1, giving a
        // float in [-1, 1); 24 bits fit a float's mantissa exactly.
        return static_cast<float>(state >> 8) * (2.0f / 16777216.0f) - 1.0f;
    }
};

// State-variable filter in the trapezoidal form: stays stable while the
// cutoff moves every few samples, which the classic Chamberlin form does not
// near the top of the range.
struct Svf {
    // a1, a2 and a3 are derived by Set; ic1 and ic2 are the two integrator states, kept across Set
    // calls so a cutoff change does not reset the signal.
    double a1 = 0, a2 = 0, a3 = 0, k = 2;
    double ic1 = 0, ic2 = 0;
    void Set(double cutoffHz, double res) {
        // The cutoff is held between 20 Hz and 0.45 of the sample rate (19845 Hz), because the tan
        // below grows without bound as fc nears half the sample rate.
        const double fc = std::clamp(cutoffHz, 20.0, 0.45 * kFs);
        const double g = std::tan(kPi * fc / kFs);
        // Resonance 0 gives k = 2, a damped response; resonance 1 gives k = 0.1, a sharp peak; the
        // clamp means k never reaches zero.
        k = 2.0 - 1.9 * std::clamp(res, 0.0, 1.0);
        a1 = 1.0 / (1.0 + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }
    double Process(double x, int mode) {
        // One trapezoidal step: v1 is the band-pass output and v2 the low-pass output, and each
        // integrator state advances to twice its new value minus its old one.
        const double v3 = x - ic2;
        const double v1 = a1 * ic1 + a2 * v3;
        const double v2 = ic2 + a2 * ic1 + a3 * v3;
        ic1 = 2.0 * v1 - ic1;
        ic2 = 2.0 * v2 - ic2;
        switch (mode) {
        case kLowPass:
            return v2;
        case kHighPass:
            // High-pass is the input with the damped band and the low part taken out.
            return x - k * v1 - v2;
        case kBandPass:
            return v1;
        default:
            // An unknown mode passes the input through unfiltered.
            return x;
        }
    }
};

// Removes most of the aliasing of the saw's and square's jumps.
double PolyBlep(double t, double dt) {
    // t is the phase in [0, 1) and dt the phase step per sample; the correction is nonzero only
    // within one step of the wrap. Example: dt = 0.01 and t = 0.005 give t/dt = 0.5, which returns
    // 0.5 + 0.5 - 0.25 - 1 = -0.25.
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    // Just before the wrap, t = 0.995 with dt = 0.01 maps to -0.5 and returns 0.25 - 1 + 1 = 0.25.
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

// phase is in [0, 1), and inc is the phase step per sample, used only by the saw and square
// corrections. Any wave value other than the four named ones falls through to white noise from the
// voice's generator.
double Oscillator(int wave, double phase, double inc, Noise* noise) {
    switch (wave) {
    case kSaw:
        // A ramp rising from -1 to 1 that drops at the wrap; subtracting the correction rounds off
        // that drop.
        return 2.0 * phase - 1.0 - PolyBlep(phase, inc);
    case kSquare: {
        // The square rises at phase 0 and falls at 0.5; half is the phase shifted by 0.5, so the
        // second correction, with opposite sign, lands on the falling edge.
        double half = phase + 0.5;
        if (half >= 1.0)
            half -= 1.0;
        return (phase < 0.5 ? 1.0 : -1.0) + PolyBlep(phase, inc) - PolyBlep(half, inc);
    }
    case kTriangle:
        // Gives 1 at phase 0, -1 at 0.5 and 1 again at the wrap; with no jumps it needs no
        // correction.
        return 4.0 * std::fabs(phase - 0.5) - 1.0;
    case kSine:
        return std::sin(2.0 * kPi * phase);
    default:
        return noise->Next();
    }
}

// A drive of 0 or below leaves the signal untouched. Otherwise small signals gain sqrt(1 + drive)
// and large ones flatten towards 1 / sqrt(1 + drive); with drive 3, x = 0.1 gives tanh(0.4) / 2,
// about 0.19.
double Saturate(double x, double drive) {
    if (drive <= 0.0)
        return x;
    return std::tanh(x * (1.0 + drive)) / std::sqrt(1.0 + drive);
}

// --- voices ---

struct Voice {
    // Points into Mix's live settings rather than the score, so ramps reach notes that are already
    // playing.
    const Instrument* instrument = nullptr;
    // The instrument index: the bus buffer this voice adds into, and the voices that a mono note
    // cuts.
    int bus = 0;
    int64_t start = 0;    // first sample
    int64_t gateEnd = 0;  // sample where the note is let go
    double release = 0.0; // seconds after gateEnd
    double freq = 0.0;
    double velocity = 1.0;
    // Oscillator phases in [0, 1), one per unison voice; the kick and snare use phase[0] for their
    // body.
    double phase[7] = {};
    double subPhase = 0.0;
    // Phases of the hat's six square waves.
    double metal[6] = {};
    // One filter per side, since left and right carry different signals.
    Svf filter[2];
    Noise noise;
    Noise rightNoise; // drums wider than mono: the right side's own noise

    // The first silent sample after the voice; Mix renders nothing from here on and removes the
    // voice once a block reaches it. Drums stop at three decay times, where exp(-3t/decay) has
    // fallen to exp(-9), about 0.0001; the clap adds 40 ms because its tail begins 30 ms in.
    int64_t End() const {
        const float* p = instrument->params;
        switch (instrument->type) {
        case InstrumentType::Synth:
        case InstrumentType::Riser:
            return gateEnd + static_cast<int64_t>(release * kFs) + 1;
        case InstrumentType::Clap:
            return start + static_cast<int64_t>((p[kDecay] * 3.0 + 0.04) * kFs);
        default:
            return start + static_cast<int64_t>(p[kDecay] * 3.0 * kFs) + 1;
        }
    }
};

// Attack, decay to sustain while the note is down, then a straight release.
double Envelope(const float* p, double t, double gateSec, double releaseSec) {
    // Level while the note is held: a linear rise to 1 over the attack, then an exponential fall
    // towards sustain that covers 95% of the way in one decay time. Example: sustain 0.5 and decay
    // 0.2 s give 0.5 + 0.5 e^-3, about 0.525, 0.2 s after the attack.
    auto held = [p](double time) {
        const double attack = p[kAttack];
        if (time < attack)
            return time / attack;
        const double s = p[kSustain];
        return s + (1.0 - s) * std::exp(-3.0 * (time - attack) / p[kDecay]);
    };
    if (t < gateSec)
        return held(t);
    // After the gate, the level reached at the gate falls linearly to zero over releaseSec and
    // stays at zero.
    return held(gateSec) * std::max(0.0, 1.0 - (t - gateSec) / releaseSec);
}

// Adds the synth voice's samples for [from, to) into outL and outR, which already point at sample
// from; other voices on the same bus add into the same buffers.
void RenderSynth(Voice* v, const float* p, int64_t from, int64_t to, float* outL, float* outR) {
    const int unison = static_cast<int>(p[kUnison]);
    const int wave = static_cast<int>(p[kWave]);
    const int filterMode = static_cast<int>(p[kFilter]);
    const double gateSec = (v->gateEnd - v->start) / kFs;
    double gainL[7], gainR[7], detune[7];
    // Unison voices sit evenly from -1 to 1; three voices give -1, 0 and 1. The pan gains keep
    // equal power, gainL² + gainR² = 1/unison, and the detune reaches ±kDetune/2 semitones at the
    // outer voices.
    for (int u = 0; u < unison; ++u) {
        const double pos = unison == 1 ? 0.0 : 2.0 * u / (unison - 1) - 1.0;
        const double pan = pos * p[kSpread];
        gainL[u] = std::sqrt(0.5 * (1.0 - pan) / unison);
        gainR[u] = std::sqrt(0.5 * (1.0 + pan) / unison);
        detune[u] = std::pow(2.0, pos * 0.5 * p[kDetune] / 12.0);
    }
    // Pitch and filter settings are recomputed once every kControl samples, counted from from; the
    // amplitude envelope is still computed per sample.
    for (int64_t chunk = from; chunk < to; chunk += kControl) {
        const int64_t chunkEnd = std::min(to, chunk + kControl);
        const double t0 = (chunk - v->start) / kFs;
        // Vibrato depth fades in over the first 0.3 s.
        const double vibFade = std::min(1.0, t0 / 0.3);
        // The semitone offset: a pitch offset of kPitch that decays with time constant kPdecay,
        // plus the vibrato.
        const double semis = p[kPitch] * std::exp(-t0 / p[kPdecay]) +
                             p[kVib] * vibFade * std::sin(2.0 * kPi * p[kVibRate] * t0);
        // The base phase step per sample; 440 Hz with no offset gives 440/44100, about 0.00998.
        const double base = v->freq * std::pow(2.0, semis / 12.0) / kFs;
        // The filter envelope adds kFenv × velocity Hz at the note start, decaying as
        // exp(-3t/kFdecay).
        const double cutoff =
            p[kCutoff] + p[kFenv] * v->velocity * std::exp(-3.0 * t0 / p[kFdecay]);
        v->filter[0].Set(cutoff, p[kRes]);
        v->filter[1].Set(cutoff, p[kRes]);
        for (int64_t n = chunk; n < chunkEnd; ++n) {
            const double t = (n - v->start) / kFs;
            const double env = Envelope(p, t, gateSec, v->release);
            double l = 0.0, r = 0.0;
            for (int u = 0; u < unison; ++u) {
                const double inc = base * detune[u];
                const double o = Oscillator(wave, v->phase[u], inc, &v->noise);
                l += o * gainL[u];
                r += o * gainR[u];
                v->phase[u] += inc;
                if (v->phase[u] >= 1.0)
                    v->phase[u] -= 1.0;
            }
            // A sine sub an octave below (its phase steps at half the base rate) plus optional
            // noise, both added before the filters; the noise draws advance the same generator as
            // the noise wave.
            const double extra = p[kSub] * std::sin(2.0 * kPi * v->subPhase) +
                                 (p[kNoise] > 0.0f ? p[kNoise] * v->noise.Next() : 0.0);
            v->subPhase += base * 0.5;
            if (v->subPhase >= 1.0)
                v->subPhase -= 1.0;
            l = Saturate(v->filter[0].Process(l + extra, filterMode), p[kDrive]);
            r = Saturate(v->filter[1].Process(r + extra, filterMode), p[kDrive]);
            // The index is taken relative to from because the output pointers already start at
            // sample from.
            const size_t i = static_cast<size_t>(n - from);
            outL[i] += static_cast<float>(l * env * v->velocity);
            outR[i] += static_cast<float>(r * env * v->velocity);
        }
    }
}

// The drum's noise for the left and the right side. At width 0 both sides get
// the same sample; wider, the right side blends in a second, unrelated noise,
// keeping its power, so the hit spreads across the stereo field instead of
// sitting in the centre.
struct NoisePair {
    double l, r;
};
// keep = 1 - width; with two unrelated unit-power noises, keep² + (1 - keep²) = 1 keeps the right
// side's power. Width 0.5 gives 0.5 a + 0.866 b, and width 1 gives fully separate noise.
NoisePair DrumNoise(Voice* v, double width) {
    const double a = v->noise.Next();
    if (width <= 0.0)
        return {a, a};
    const double keep = 1.0 - width;
    return {a, keep * a + std::sqrt(1.0 - keep * keep) * v->rightNoise.Next()};
}

// Adds a kick, snare, hat, clap or riser voice into outL and outR for [from, to); both pointers
// already start at sample from.
void RenderDrum(Voice* v, const float* p, int64_t from, int64_t to, float* outL, float* outR) {
    const InstrumentType type = v->instrument->type;
    const double decay = p[kDecay];
    const double width = p[kWidth];
    // Six detuned square waves, the classic metallic core of a hi-hat.
    static const double kMetal[6] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
    for (int64_t n = from; n < to; ++n) {
        const double t = (n - v->start) / kFs;
        // Every kControl samples the filters are set again. The riser's cutoff sweeps
        // geometrically from kCutoff to kSweep over the gate and holds kSweep afterwards; 200 Hz
        // to 8000 Hz passes 200·√40, about 1265 Hz, at the halfway point. The clap always uses
        // resonance 0.3.
        if ((n - from) % kControl == 0) {
            double cutoff = p[kCutoff];
            if (type == InstrumentType::Riser) {
                const double gateSec = (v->gateEnd - v->start) / kFs;
                cutoff *= std::pow(p[kSweep] / p[kCutoff], std::min(1.0, t / gateSec));
            }
            for (Svf& f : v->filter)
                f.Set(cutoff, type == InstrumentType::Clap ? 0.3 : p[kRes]);
        }
        double x[2] = {0.0, 0.0}; // left, right
        switch (type) {
        case InstrumentType::Kick: {
            // The kick's pitch glides from kSweep down to kTone with time constant kPdecay; the
            // click is noise fading with a 1.5 ms time constant.
            const double f = p[kTone] + (p[kSweep] - p[kTone]) * std::exp(-t / p[kPdecay]);
            const double body = std::sin(2.0 * kPi * v->phase[0]) * std::exp(-3.0 * t / decay);
            const NoisePair click = DrumNoise(v, width);
            const double clickEnv = p[kNoise] * std::exp(-t / 0.0015);
            x[0] = body + click.l * clickEnv;
            x[1] = body + click.r * clickEnv;
            v->phase[0] += f / kFs;
            if (v->phase[0] >= 1.0)
                v->phase[0] -= 1.0;
            break;
        }
        case InstrumentType::Snare: {
            // The snare body starts at 1.5 × kTone and falls towards kTone with a 12 ms time
            // constant. The body's decay is fixed at 0.09 s, while kDecay sets the decay of the
            // high-passed noise rattle.
            const double f = p[kTone] * (1.0 + 0.5 * std::exp(-t / 0.012));
            const double body = std::sin(2.0 * kPi * v->phase[0]) * std::exp(-3.0 * t / 0.09);
            v->phase[0] += f / kFs;
            if (v->phase[0] >= 1.0)
                v->phase[0] -= 1.0;
            const NoisePair noise = DrumNoise(v, width);
            const double rattleEnv = p[kNoise] * std::exp(-3.0 * t / decay);
            x[0] = 0.6 * body + rattleEnv * v->filter[0].Process(noise.l, kHighPass);
            x[1] = 0.6 * body + rattleEnv * v->filter[1].Process(noise.r, kHighPass);
            break;
        }
        case InstrumentType::Hat: {
            double metal = 0.0;
            // Each square's phase advances at 1.7 times its listed frequency; the six ±1 values
            // sum to between -6 and 6 before the 0.08 scale.
            for (int k = 0; k < 6; ++k) {
                metal += v->metal[k] < 0.5 ? 1.0 : -1.0;
                v->metal[k] += kMetal[k] * 1.7 / kFs;
                if (v->metal[k] >= 1.0)
                    v->metal[k] -= 1.0;
            }
            const NoisePair noise = DrumNoise(v, width);
            const double env = std::exp(-3.0 * t / decay);
            x[0] = v->filter[0].Process(0.08 * metal + noise.l, kHighPass) * env;
            x[1] = v->filter[1].Process(0.08 * metal + noise.r, kHighPass) * env;
            break;
        }
        case InstrumentType::Clap: {
            // Three quick slaps, then the tail of the room.
            double env = 0.0;
            // Slaps at 0, 11 and 22 ms, each fading with a 4 ms time constant; the earlier slaps
            // keep adding while the later ones begin.
            for (double at : {0.0, 0.011, 0.022}) {
                if (t >= at)
                    env += std::exp(-(t - at) / 0.004);
            }
            if (t >= 0.03)
                env += 0.6 * std::exp(-3.0 * (t - 0.03) / decay);
            const NoisePair noise = DrumNoise(v, width);
            x[0] = 2.0 * v->filter[0].Process(noise.l, kBandPass) * env;
            x[1] = 2.0 * v->filter[1].Process(noise.r, kBandPass) * env;
            break;
        }
        case InstrumentType::Riser: {
            const double gateSec = (v->gateEnd - v->start) / kFs;
            // Rises as the square of the gate fraction, reaching 1 at the gate, then falls
            // linearly to zero over the release, so the curve has no jump at the gate.
            const double rise = std::min(1.0, t / gateSec);
            double env = rise * rise;
            if (t > gateSec)
                env = std::max(0.0, 1.0 - (t - gateSec) / v->release);
            const NoisePair noise = DrumNoise(v, width);
            x[0] = 2.0 * v->filter[0].Process(noise.l, kBandPass) * env;
            x[1] = 2.0 * v->filter[1].Process(noise.r, kBandPass) * env;
            break;
        }
        case InstrumentType::Synth:
            // Mix only sends voices that are not synths here.
            assert(false && "RenderDrum(): called for a synth voice.");
            break;
        }
        // Drive and velocity apply to each side after the type's own shaping.
        outL[n - from] += static_cast<float>(Saturate(x[0], p[kDrive]) * v->velocity);
        outR[n - from] += static_cast<float>(Saturate(x[1], p[kDrive]) * v->velocity);
    }
}

// --- shared effects ---

// Ping-pong echo: the left tap feeds the right line and back, so repeats
// alternate sides; a low-pass in the loop darkens each repeat.
struct PingPong {
    std::vector<float> left, right;
    size_t pos = 0;
    double feedback = 0.0, lowCoef = 0.0, lowState = 0.0;

    // The line length is the echo time. Input enters the left line and comes out left after one
    // length. It is then written into the right line, comes out right one length later, and
    // returns to the left through the low-pass, scaled by the feedback on each pass.
    void Init(const DelaySettings& s, size_t lengthSamples) {
        left.assign(lengthSamples, 0.0f);
        right.assign(lengthSamples, 0.0f);
        feedback = s.feedback;
        // One-pole low-pass coefficient for a corner at s.tone Hz; a higher tone keeps more treble
        // in the repeats.
        lowCoef = 1.0 - std::exp(-2.0 * kPi * s.tone / kFs);
    }
    void Process(float in, float* outL, float* outR) {
        // Both lines are read before either is written, because they share the slot pos.
        const float l = left[pos], r = right[pos];
        lowState += lowCoef * (r - lowState);
        left[pos] = static_cast<float>(in + feedback * lowState);
        right[pos] = static_cast<float>(feedback * l);
        pos = pos + 1 == left.size() ? 0 : pos + 1;
        *outL = l;
        *outR = r;
    }
};

// A Schroeder-Moorer reverb: eight damped combs in parallel, then four
// all-passes, per side; the right side's delays are a little longer so the
// two sides decorrelate into width.
struct Reverb {
    struct Comb {
        std::vector<float> buf;
        size_t pos = 0;
        float store = 0.0f;
        // store is a one-pole low-pass of the comb's output: damping 0 passes it unchanged, and
        // higher damping darkens each trip round the loop; gain sets how long the comb rings.
        float Process(float in, float gain, float damping) {
            const float out = buf[pos];
            store = out * (1.0f - damping) + store * damping;
            buf[pos] = in + store * gain;
            pos = pos + 1 == buf.size() ? 0 : pos + 1;
            return out;
        }
    };
    struct AllPass {
        std::vector<float> buf;
        size_t pos = 0;
        // All-pass with a fixed coefficient of 0.5: it returns the delayed sample minus the input,
        // and stores the input plus half the delayed sample.
        float Process(float in) {
            const float delayed = buf[pos];
            buf[pos] = in + delayed * 0.5f;
            pos = pos + 1 == buf.size() ? 0 : pos + 1;
            return delayed - in;
        }
    };
    Comb combs[2][8];
    AllPass allPasses[2][4];
    float feedback = 0.0f, damp = 0.0f;

    void Init(const ReverbSettings& s) {
        // Delay lengths in samples; each of the right side's lines is 23 samples longer.
        static const int kComb[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
        static const int kAllPass[4] = {556, 441, 341, 225};
        for (int side = 0; side < 2; ++side) {
            for (int i = 0; i < 8; ++i)
                combs[side][i].buf.assign(kComb[i] + 23 * side, 0.0f);
            for (int i = 0; i < 4; ++i)
                allPasses[side][i].buf.assign(kAllPass[i] + 23 * side, 0.0f);
        }
        // Size 0 gives a comb feedback of 0.7 and size 1 gives 0.98; damp 1 gives a damping of
        // 0.4.
        feedback = 0.7f + 0.28f * s.size;
        damp = 0.4f * s.damp;
    }
    void Process(float in, float* outL, float* outR) {
        float out[2];
        for (int side = 0; side < 2; ++side) {
            float sum = 0.0f;
            // The combs run in parallel on the same input; their sum then passes through the
            // all-passes in series.
            for (Comb& c : combs[side])
                sum += c.Process(in, feedback, damp);
            for (AllPass& a : allPasses[side])
                sum = a.Process(sum);
            out[side] = sum;
        }
        *outL = out[0];
        *outR = out[1];
    }
};

// The side-chain dip after a kick: down in 4 ms (fast, but not a click),
// back up over about a quarter of a second.
double DuckShape(int64_t samplesSinceKick) {
    // Returns the depth of the dip, from 0 to 1: a linear rise to full depth over 4 ms, then an
    // exponential return with an 80 ms time constant. For example, 0.25 s after a kick the depth
    // is exp(-0.246/0.08), about 0.046.
    const double t = samplesSinceKick / kFs;
    if (t < 0.004)
        return t / 0.004;
    return std::exp(-(t - 0.004) / 0.08);
}

// Instrument settings at `row`: the score's values moved by every ramp that
// has begun.
void LiveParams(const Score& score, double row, std::vector<Instrument>* live) {
    // Each call starts again from the score's values, so ramps never add up across blocks; a later
    // ramp on the same parameter overwrites an earlier one.
    for (size_t i = 0; i < live->size(); ++i) {
        std::copy(score.instruments[i].params, score.instruments[i].params + kParamCount,
                  (*live)[i].params);
    }
    for (const Ramp& ramp : score.ramps) {
        // Stops at the first ramp that has not yet begun, so any ramp listed after it is skipped
        // even if it has started; the list is read as ordered by fromRow.
        if (row < ramp.fromRow)
            break;
        // a goes from 0 at fromRow to 1 at toRow and then holds at 1, so a finished ramp keeps its
        // to value. Example: a ramp over rows 8 to 16 gives a = 0.5 at row 12.
        const double a = std::min(1.0, (row - ramp.fromRow) / double(ramp.toRow - ramp.fromRow));
        (*live)[ramp.instrument].params[ramp.param] =
            static_cast<float>(ramp.from + (ramp.to - ramp.from) * a);
    }
}

double DbToGain(double db) {
    return std::pow(10.0, db / 20.0);
}
double GainToDb(double gain) {
    // A zero or negative gain maps to -200 dB instead of minus infinity.
    return gain > 0.0 ? 20.0 * std::log10(gain) : -200.0;
}

// --- the mix ---

std::vector<float> Mix(const Score& score) {
    // The output is interleaved, so mix holds two floats per frame.
    const size_t frames = static_cast<size_t>(RowToSample(score.rowsPerSecond, score.lengthRows));
    const size_t instruments = score.instruments.size();
    std::vector<float> mix(frames * 2, 0.0f);
    // live is sized once and never resized, so the Voice pointers into it stay valid for the whole
    // render.
    std::vector<Instrument> live = score.instruments;
    // One bus per instrument, holding one block; each bus is cleared at the start of every block.
    std::vector<std::vector<float>> busL(instruments, std::vector<float>(kBlock));
    std::vector<std::vector<float>> busR(instruments, std::vector<float>(kBlock));
    std::vector<float> duck(kBlock);

    // The start samples of all kicks in the score, sorted so that the duck pass can walk them with
    // one index.
    std::vector<int64_t> kicks;
    for (const Event& e : score.events) {
        if (score.instruments[e.instrument].type == InstrumentType::Kick) {
            kicks.push_back(RowToSample(score.rowsPerSecond, e.row));
        }
    }
    std::sort(kicks.begin(), kicks.end());
    size_t nextKick = 0;
    // -1 means no kick has happened yet; the duck stays at 0 until the first one.
    int64_t lastKick = -1;

    PingPong delay;
    delay.Init(score.delay,
               static_cast<size_t>(RowToSample(score.rowsPerSecond, score.delay.rows)));
    Reverb reverb;
    reverb.Init(score.reverb);

    std::vector<Voice> voices;
    size_t nextEvent = 0;
    for (size_t blockStart = 0; blockStart < frames; blockStart += kBlock) {
        const int64_t from = static_cast<int64_t>(blockStart);
        const int64_t to = static_cast<int64_t>(std::min(frames, blockStart + kBlock));
        // Ramps are evaluated once per block, at the block's first sample; from × rowsPerSecond /
        // kFs turns that sample back into a fractional row.
        LiveParams(score, from * score.rowsPerSecond / kFs, &live);

        // Events are taken in list order, and the loop stops at the first one starting at or after
        // this block's end, so events are read as sorted by row. An event that starts before from
        // is rendered from from onward.
        for (; nextEvent < score.events.size(); ++nextEvent) {
            const Event& e = score.events[nextEvent];
            const int64_t start = RowToSample(score.rowsPerSecond, e.row);
            if (start >= to)
                break;
            const Instrument& instrument = score.instruments[e.instrument];
            if (instrument.params[kMono] > 0.0f) {
                // Cut the previous note short, with a 5 ms fade so it does not click.
                for (Voice& other : voices) {
                    // Only voices on the same bus that are still held at the new start are
                    // shortened. A voice that began in the same sample gets an empty gate, and the
                    // release is capped at 5 ms.
                    if (other.bus == e.instrument && other.gateEnd > start) {
                        other.gateEnd = std::max(start, other.start);
                        other.release = std::min(other.release, 0.005);
                    }
                }
            }
            Voice v;
            v.instrument = &live[e.instrument];
            v.bus = e.instrument;
            v.start = start;
            v.gateEnd = RowToSample(score.rowsPerSecond, e.row + e.lengthRows);
            v.release = instrument.params[kRelease];
            // Equal temperament with note 69 at 440 Hz: note 60 gives 440 · 2^(-9/12), about 261.6
            // Hz.
            v.freq = 440.0 * std::pow(2.0, (e.midiNote - 69.0) / 12.0);
            v.velocity = e.velocity;
            // Seeded by the event's place in the score, so every note has its own
            // noise and the same note always gets the same noise.
            v.noise.Seed(static_cast<uint32_t>(nextEvent * 2654435761u + 12345u));
            v.rightNoise.Seed(static_cast<uint32_t>(nextEvent * 2246822519u + 54321u));
            const int unison = static_cast<int>(instrument.params[kUnison]);
            // With more than one unison voice, each oscillator starts at a random phase in [0, 1),
            // so the voices do not sum in phase at the onset; a single voice starts at phase 0.
            // These draws advance the voice's noise generator.
            for (int u = 0; unison > 1 && u < unison; ++u) {
                v.phase[u] = 0.5 * (v.noise.Next() + 1.0);
            }
            voices.push_back(v);
        }

        for (size_t i = 0; i < instruments; ++i) {
            std::fill(busL[i].begin(), busL[i].end(), 0.0f);
            std::fill(busR[i].begin(), busR[i].end(), 0.0f);
        }
        // Each voice renders only its overlap with the block, written at its offset within the
        // bus.
        for (Voice& v : voices) {
            const int64_t a = std::max(from, v.start);
            const int64_t b = std::min(to, v.End());
            if (a >= b)
                continue;
            float* l = busL[v.bus].data() + (a - from);
            float* r = busR[v.bus].data() + (a - from);
            if (v.instrument->type == InstrumentType::Synth) {
                RenderSynth(&v, v.instrument->params, a, b, l, r);
            } else {
                RenderDrum(&v, v.instrument->params, a, b, l, r);
            }
        }
        // Voices whose end falls within this block are dropped after they render, so each still
        // renders its last samples.
        voices.erase(std::remove_if(voices.begin(), voices.end(),
                                    [to](const Voice& v) { return v.End() <= to; }),
                     voices.end());

        for (int64_t n = from; n < to; ++n) {
            // Moves on to the latest kick at or before n.
            for (; nextKick < kicks.size() && kicks[nextKick] <= n; ++nextKick) {
                lastKick = kicks[nextKick];
            }
            duck[n - from] = lastKick < 0 ? 0.0f : static_cast<float>(DuckShape(n - lastKick));
        }
        for (int64_t n = from; n < to; ++n) {
            const size_t i = static_cast<size_t>(n - from);
            float dryL = 0.0f, dryR = 0.0f, reverbIn = 0.0f, delayIn = 0.0f;
            for (size_t b = 0; b < instruments; ++b) {
                const float* p = live[b].params;
                // kDuck scales the dip: 1 silences the bus at the deepest point, and 0.5 halves it
                // there.
                const float level = p[kGain] * (1.0f - p[kDuck] * duck[i]);
                const float l = busL[b][i] * level, r = busR[b][i] * level;
                // Balance pan: at pan 0 both sides pass in full, pan 0.5 keeps the right in full
                // and halves the left, and pan -1 mutes the right.
                dryL += l * std::min(1.0f, 1.0f - p[kPan]);
                dryR += r * std::min(1.0f, 1.0f + p[kPan]);
                // The sends take the bus before panning: the reverb gets l + r and the delay gets
                // their mean.
                reverbIn += (l + r) * p[kReverb];
                delayIn += (l + r) * 0.5f * p[kDelay];
            }
            float echoL, echoR, wetL, wetR;
            delay.Process(delayIn, &echoL, &echoR);
            echoL *= score.delay.gain;
            echoR *= score.delay.gain;
            // The echo also feeds the reverb, scaled by the delay's reverb amount.
            reverbIn += (echoL + echoR) * score.delay.reverb;
            // The reverb's combs add up eight loud copies; 0.015 in and 1.5
            // out keep its level near that of the send.
            reverb.Process(reverbIn * 0.015f, &wetL, &wetR);
            mix[2 * n] = dryL + echoL + wetL * 1.5f * score.reverb.gain;
            mix[2 * n + 1] = dryR + echoR + wetR * 1.5f * score.reverb.gain;
        }
    }

    // Kicks and saturated saws leave a little DC; it wastes headroom and the
    // limiter would react to it, so a 10 Hz high-pass takes it out.
    const double dcCoef = std::exp(-2.0 * kPi * 10.0 / kFs);
    // A one-pole high-pass per channel: y = x - previous x + c × previous y, with c about 0.99858,
    // so a constant input decays to zero.
    for (int c = 0; c < 2; ++c) {
        double lastIn = 0.0, lastOut = 0.0;
        for (size_t n = 0; n < frames; ++n) {
            const double x = mix[2 * n + c];
            lastOut = x - lastIn + dcCoef * lastOut;
            lastIn = x;
            mix[2 * n + c] = static_cast<float>(lastOut);
        }
    }

    // A negative fadeFromRow means no fade.
    if (score.fadeFromRow >= 0) {
        const int64_t fadeFrom = RowToSample(score.rowsPerSecond, score.fadeFromRow);
        const int64_t fadeTo = RowToSample(score.rowsPerSecond, score.fadeToRow);
        for (int64_t n = fadeFrom; n < static_cast<int64_t>(frames); ++n) {
            // The gain runs from 1 at fadeFrom down to 0 at fadeTo and is squared, so halfway is
            // 0.25, about -12 dB. Everything from fadeTo to the end is silent.
            const double x = n >= fadeTo ? 0.0 : double(fadeTo - n) / double(fadeTo - fadeFrom);
            mix[2 * n] = static_cast<float>(mix[2 * n] * x * x);
            mix[2 * n + 1] = static_cast<float>(mix[2 * n + 1] * x * x);
        }
    }
    return mix;
}

} // namespace

int64_t RowToSample(double rowsPerSecond, int64_t row) {
    // Rounds to the nearest sample: 8 rows per second and row 3 give 3 × 44100 / 8 = 16537.5,
    // which rounds to 16538.
    return std::llround(static_cast<double>(row) * kFs / rowsPerSecond);
}

// Mixes the score, can bring it to the target loudness under the true-peak ceiling, then clamps it
// to [-1, 1] and scales by 32767 with rounding. Without normalise the mix passes unchanged, and
// the report shows 0 dB of gain and 0 dB of limiting.
std::vector<int16_t> RenderScore(const Score& score, RenderReport* report) {
    const std::vector<float> mix = Mix(score);
    const size_t frames = mix.size() / 2;
    std::vector<float> out = mix;
    double gainDb = 0.0, limitDb = 0.0;
    if (score.master.normalise) {
        // Limiting takes back part of any gain, so gain, limit and measure
        // again, stepping by the error over the loudness gained per dB of gain
        // last time (a secant step; a plain step crawls under hard limiting).
        const double measured = IntegratedLoudness(mix.data(), frames);
        // A measurement at or below -150 LUFS is treated as silence, and no gain is applied.
        if (measured > -150.0) {
            gainDb = score.master.loudnessLufs - measured;
            const float ceiling = static_cast<float>(DbToGain(score.master.ceilingDb));
            double slope = 1.0, lastGainDb = 0.0, lastLoudness = measured, appliedDb = 0.0;
            // Example: a target of -14 and a measured -20 make the first pass try 6 dB. If
            // limiting leaves -15.5, the slope is 4.5 / 6 = 0.75, and the next try is 6 + 1.5 /
            // 0.75 = 8 dB. The slope is kept between 0.1 and 1 dB of loudness per dB of gain.
            for (int pass = 0; pass < 8; ++pass) {
                appliedDb = gainDb;
                const float gain = static_cast<float>(DbToGain(gainDb));
                for (size_t i = 0; i < out.size(); ++i)
                    out[i] = mix[i] * gain;
                LimitTruePeak(out.data(), frames, ceiling);
                const double loudness = IntegratedLoudness(out.data(), frames);
                const double error = score.master.loudnessLufs - loudness;
                if (std::fabs(error) < 0.05)
                    break;
                // Skips the slope update when the gain did not change, which would divide by zero.
                if (gainDb != lastGainDb) {
                    slope = std::clamp((loudness - lastLoudness) / (gainDb - lastGainDb), 0.1, 1.0);
                }
                lastGainDb = gainDb;
                lastLoudness = loudness;
                gainDb += error / slope;
            }
            // appliedDb is the gain actually present in out; after the eighth pass, gainDb has
            // already stepped past it.
            gainDb = appliedDb;
            const float gain = static_cast<float>(DbToGain(gainDb));
            for (size_t i = 0; i < out.size(); ++i) {
                // limitDb is the deepest per-sample ratio of limited to unlimited output; samples
                // below 1e-3 are skipped so that near-zero values do not set the ratio.
                if (std::fabs(mix[i] * gain) > 1e-3f) {
                    limitDb = std::min(limitDb, GainToDb(out[i] / (mix[i] * gain)));
                }
            }
        }
    }
    std::vector<int16_t> samples(out.size());
    for (size_t i = 0; i < out.size(); ++i) {
        // Clamping first keeps the product within the int16 range; full scale maps to ±32767.
        const double s = std::round(std::clamp(out[i], -1.0f, 1.0f) * 32767.0);
        samples[i] = static_cast<int16_t>(s);
    }
    if (report) {
        report->frames = static_cast<int64_t>(frames);
        report->gainDb = gainDb;
        report->limitDb = limitDb;
        // Measured on the float output, after the master stage and before rounding to 16 bits.
        report->loudnessLufs = IntegratedLoudness(out.data(), frames);
        report->truePeakDb = GainToDb(TruePeak(out.data(), frames));
    }
    return samples;
}

} // namespace synth
