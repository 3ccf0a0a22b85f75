/*
 * Wraps an mp3 decoder and an OpenAL source as one system with a single channel, falling back to a
 * silent output, clocked by the monotonic clock, when no device can be opened or when asked to.
 * Calls go System_Create, init, createStream and playSound, then the channel's position, pause and
 * seek calls, and close or release. Each call that touches the source, the queue's bookkeeping or
 * the playing decoder takes the system's lock, which the output queue's feeder also holds.
 * Positions are kept internally in sample frames and converted to the caller's unit only at the
 * edges.
 */
#include "AudioStream.h"

#include "AudioStreamImpl.h"
#include "OutputQueue.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace audio {

namespace {

// Indexed directly by Result value, so the order must follow the enum: twelve texts for codes 0 to
// 11.
const char* const kTexts[] = {
    "No errors.",
    "An invalid parameter was passed to this function.",
    "An invalid object handle was used.",
    "The audio system has not been initialised.",
    "The audio system has already been initialised.",
    "File not found.",
    "Error loading file.",
    "Unsupported file or audio format.",
    "Not enough memory or resources.",
    "Error initialising the audio output.",
    "No free channel to play on.",
    "The decoder failed while reading the stream.",
};

// Opens the default device and, when that fails, gives its name. While the
// backends are probed, the sound libraries print their own complaints about
// missing cards on standard error; they are sent to /dev/null so that the one
// line of the silent fallback is all the user sees. Setting ALSOFT_LOGLEVEL
// keeps them, for whoever is debugging the device.
ALCdevice* OpenDefaultDevice(const char** failedName) {
    // The redirect applies only when the variable is unset.
    const bool quiet = std::getenv("ALSOFT_LOGLEVEL") == nullptr;
    int savedStderr = -1;
    if (quiet) {
        // Flushed first so text buffered before the redirect still reaches the real standard
        // error.
        std::fflush(stderr);
        savedStderr = dup(STDERR_FILENO);
        const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
        // Redirected only when the copy of the real stream exists to restore it from.
        if (savedStderr >= 0 && devNull >= 0) {
            dup2(devNull, STDERR_FILENO);
        }
        // dup2 made its own descriptor for standard error, so this one is no longer needed.
        if (devNull >= 0) {
            close(devNull);
        }
    }
    ALCdevice* device = alcOpenDevice(nullptr);
    if (!device) {
        // Without a device there is nothing to ask, so the name comes from the default-device
        // query.
        const char* name = alcGetString(nullptr, ALC_DEFAULT_DEVICE_SPECIFIER);
        *failedName = (name && *name) ? name : "default";
    }
    // Flushed again before restoring, so anything the libraries buffered goes to /dev/null and not
    // to the real stream.
    if (savedStderr >= 0) {
        std::fflush(stderr);
        dup2(savedStderr, STDERR_FILENO);
        close(savedStderr);
    }
    return device;
}

// Turns a caller's position into a frame index. Milliseconds are multiplied in 64 bits and clamped
// to UINT32_MAX; at a rate of 44,100, 1,500 ms gives 66,150 frames. Byte positions round down to a
// whole frame. False for an unknown unit.
bool FramesFromUnit(uint32_t position, uint32_t timeUnit, uint32_t* frames) {
    switch (timeUnit) {
    case TIMEUNIT_MS:
        *frames = static_cast<uint32_t>(
            std::min<uint64_t>(uint64_t(position) * kRate / 1000u, UINT32_MAX));
        return true;
    case TIMEUNIT_PCM:
        *frames = position;
        return true;
    case TIMEUNIT_PCMBYTES:
        *frames = position / uint32_t(Mp3Decoder::kBytesPerFrame);
        return true;
    default:
        return false;
    }
}

// Turns frames into the caller's unit, rounding milliseconds down. At a rate of 44,100, 66,150
// frames give 1,500 ms. The product is taken in 64 bits because frames times 1000 overflows 32
// bits for long streams.
bool ConvertFrames(uint32_t frames, uint32_t timeUnit, uint32_t* out) {
    switch (timeUnit) {
    case TIMEUNIT_MS:
        *out = static_cast<uint32_t>(uint64_t(frames) * 1000u / kRate);
        return true;
    case TIMEUNIT_PCM:
        *out = frames;
        return true;
    case TIMEUNIT_PCMBYTES:
        // Fits: the decoder refuses streams longer than 2^32 bytes.
        *out = frames * uint32_t(Mp3Decoder::kBytesPerFrame);
        return true;
    default:
        return false;
    }
}

} // namespace

// --- implementation records (AudioStreamImpl.h) ---

System::System() : mImpl(new Impl) {}
System::~System() {
    // The channel is made lazily by playSound and owned here, so it goes with the system.
    delete mImpl->channel;
    delete mImpl;
}
Sound::Sound() : mImpl(new Impl) {}
Sound::~Sound() {
    delete mImpl;
}
Channel::Channel() : mImpl(new Impl) {}
Channel::~Channel() {
    delete mImpl;
}

// --- errors and creation ---

const char* ErrorString(int result) {
    // Negative codes and codes past the table share one text.
    if (result < 0 || result >= int(sizeof kTexts / sizeof kTexts[0])) {
        return "Unknown error.";
    }
    return kTexts[result];
}

Result System_Create(System** system) {
    assert(system && "System_Create(): system is null.");
    *system = new System;
    return RESULT_OK;
}

// --- System ---

Result System::getVersion(uint32_t* version) {
    assert(version && "System::getVersion(): version is null.");
    *version = VERSION;
    return RESULT_OK;
}

// Initialises even when no device opens: every device failure leaves silent set and returns
// RESULT_OK. Only a failure to make the source or buffers returns RESULT_ERR_OUTPUT.
Result System::init(int maxChannels, uint32_t flags, void* /*extraDriverData*/) {
    if (mImpl->initialised) {
        return RESULT_ERR_INITIALIZED;
    }
    if (maxChannels < 1) {
        return RESULT_ERR_INVALID_PARAM;
    }
    // Sized before the silent check so both outputs have it: one buffer's frames times the
    // decoder's channel count.
    mImpl->scratch.assign(size_t(kBufferFrames) * Mp3Decoder::kChannels, 0);
    mImpl->initialised = true;
    // Set first so that every early return leaves the silent output; it is cleared only once the
    // whole device path has succeeded.
    mImpl->silent = true;
    if (flags & INIT_SILENT_OUTPUT) {
        return RESULT_OK;
    }

    const char* failedName = nullptr;
    ALCdevice* device = OpenDefaultDevice(&failedName);
    if (!device) {
        std::fprintf(stderr, "Audio: cannot open the audio device \"%s\"; playing in silence\n",
                     failedName);
        return RESULT_OK;
    }
    // Asks the device for the decoder's rate; the list ends with a zero.
    const ALCint attributes[] = {ALC_FREQUENCY, kRate, 0};
    ALCcontext* context = alcCreateContext(device, attributes);
    // Either failure falls back to silence, and whatever was made is freed first.
    if (!context || !alcMakeContextCurrent(context)) {
        std::fprintf(stderr, "Audio: cannot start the audio device \"%s\"; playing in silence\n",
                     alcGetString(device, ALC_DEVICE_SPECIFIER));
        if (context) {
            alcDestroyContext(context);
        }
        alcCloseDevice(device);
        return RESULT_OK;
    }
    // Clears any pending error so that the check below sees only the source and buffer creation.
    alGetError();
    ALuint source = 0;
    alGenSources(1, &source);
    alGenBuffers(kQueueBuffers, mImpl->buffers);
    if (alGetError() != AL_NO_ERROR) {
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
        alcCloseDevice(device);
        return RESULT_ERR_OUTPUT;
    }
    // Music, not a point in space: no panning, no distance.
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSourcef(source, AL_ROLLOFF_FACTOR, 0.0f);
    // Optional; without this extension the function pointer stays null.
    if (alIsExtensionPresent("AL_SOFT_source_latency")) {
        mImpl->getSourcei64v =
            reinterpret_cast<LPALGETSOURCEI64VSOFT>(alGetProcAddress("alGetSourcei64vSOFT"));
    }
    mImpl->device = device;
    mImpl->context = context;
    mImpl->source = source;
    // Run only once the record holds the new source and buffers.
    FreeAllBuffers(*mImpl);
    mImpl->silent = false;
    // Started last, on a complete system; a real device (the null one
    // included) only: the silent output has no queue to feed.
    StartFeeder(*mImpl);
    return RESULT_OK;
}

Result System::createStream(const char* path, uint32_t /*mode*/, void* /*extendedInfo*/,
                            Sound** sound) {
    // Nulled first so that every failure leaves the caller a null sound.
    assert(sound && "System::createStream(): sound is null.");
    *sound = nullptr;
    if (!mImpl->initialised) {
        return RESULT_ERR_NOT_INITIALIZED;
    }
    if (!path) {
        return RESULT_ERR_INVALID_PARAM;
    }
    Sound* created = new Sound;
    // The decoder's own result (missing file, unreadable, wrong format) is passed back unchanged.
    const Result opened = created->mImpl->decoder.Open(path);
    if (opened != RESULT_OK) {
        delete created;
        return opened;
    }
    created->mImpl->system = mImpl;
    // Registered so that playSound can check the handle and close can release it.
    mImpl->sounds.push_back(created);
    *sound = created;
    return RESULT_OK;
}

Result System::playSound(int channelIndex, Sound* sound, bool paused, Channel** channel) {
    assert(channel && "System::playSound(): channel is null.");
    if (!mImpl->initialised) {
        return RESULT_ERR_NOT_INITIALIZED;
    }
    // There is only one channel: -1 and 0 both mean it.
    if (channelIndex != -1 && channelIndex != 0) {
        return RESULT_ERR_INVALID_PARAM;
    }
    // A pointer not in the system's list, such as a released sound, is refused before it is
    // dereferenced.
    if (!sound ||
        std::find(mImpl->sounds.begin(), mImpl->sounds.end(), sound) == mImpl->sounds.end()) {
        return RESULT_ERR_INVALID_HANDLE;
    }
    // Held to the end, including the queue's first fill, so the feeder never sees half-reset
    // channel state.
    std::unique_lock<std::mutex> held(mImpl->lock);
    if (!mImpl->channel) {
        mImpl->channel = new Channel;
        mImpl->channel->mImpl->system = mImpl;
    }
    Channel::Impl& state = *mImpl->channel->mImpl;
    // A sound already on the channel blocks the call until it has been heard to its end, even when
    // it is the same sound.
    if (state.sound) {
        bool ended = false;
        ReportedFrames(state, &ended);
        if (!ended) {
            return RESULT_ERR_CHANNEL_ALLOC;
        }
        // The previous sound has ended: take its buffers back.
        if (!mImpl->silent) {
            alSourceStop(mImpl->source);
            alSourcei(mImpl->source, AL_BUFFER, 0);
            FreeAllBuffers(*mImpl);
        }
    }
    Mp3Decoder& decoder = sound->mImpl->decoder;
    // A stream that has decoded nothing is already at its start and needs no rewind.
    if (decoder.FramesRead() != 0 && decoder.Rewind() != RESULT_OK) {
        return RESULT_ERR_DECODER;
    }

    const double now = MonotonicSeconds();
    state.sound = sound;
    state.paused = paused;
    state.originSec = now;
    state.clock.Reset();
    state.startFrame = 0;
    state.heldFrames = 0.0;
    state.framesUnqueued = 0;
    state.framesQueued = 0;
    state.silentFrames = 0.0;
    state.resumedSec = now;
    if (!mImpl->silent) {
        // On failure the channel lets go of the sound, so its calls report an invalid handle
        // rather than a half-started play.
        const Result filled = Refill(state, kQueueBuffers);
        if (filled != RESULT_OK) {
            state.sound = nullptr;
            return filled;
        }
        // A paused play still fills the queue; setPaused starts the source from its initial state
        // later.
        if (!paused) {
            alSourcePlay(mImpl->source);
        }
    }
    *channel = mImpl->channel;
    return RESULT_OK;
}

Result System::update() {
    if (!mImpl->initialised) {
        return RESULT_ERR_NOT_INITIALIZED;
    }
    // The silent output has no queue, so there is nothing to service and no lock is taken.
    if (mImpl->silent) {
        return RESULT_OK;
    }
    std::lock_guard<std::mutex> held(mImpl->lock);
    return ServiceQueue(*mImpl);
}

Result System::close() {
    if (!mImpl->initialised) {
        return RESULT_ERR_NOT_INITIALIZED;
    }
    // Before any sound or OpenAL object goes: the feeder uses them all.
    StopFeeder(*mImpl);
    // Each release removes its sound from the list, so popping from the back empties it.
    while (!mImpl->sounds.empty()) {
        mImpl->sounds.back()->release();
    }
    // A context exists only on a real device; the silent output has no OpenAL objects to free.
    if (mImpl->context) {
        alDeleteSources(1, &mImpl->source);
        alDeleteBuffers(kQueueBuffers, mImpl->buffers);
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(mImpl->context);
        alcCloseDevice(mImpl->device);
    }
    // Reset so that init can run again; the channel is kept until release.
    mImpl->context = nullptr;
    mImpl->device = nullptr;
    mImpl->source = 0;
    mImpl->freeCount = 0;
    mImpl->getSourcei64v = nullptr;
    mImpl->initialised = false;
    mImpl->silent = false;
    return RESULT_OK;
}

Result System::release() {
    // Closed first so the feeder is joined and the sounds freed before the record goes.
    if (mImpl->initialised) {
        close();
    }
    delete this;
    return RESULT_OK;
}

bool System::isSilent() const {
    return mImpl->silent;
}

bool HoldFeederForTest(System* system, bool held) {
    assert(system && "HoldFeederForTest(): system is null.");
    return HoldFeeder(*system->impl(), held);
}

bool OutputDryForTest(System* system) {
    assert(system && "OutputDryForTest(): system is null.");
    System::Impl& impl = *system->impl();
    // No output, no channel or no sound is never counted as dry.
    if (impl.silent || !impl.channel || !impl.channel->impl()->sound) {
        return false;
    }
    std::lock_guard<std::mutex> guard(impl.lock);
    ALint state = AL_INITIAL;
    alGetSourcei(impl.source, AL_SOURCE_STATE, &state);
    // A stopped source is dry only if the decoder still has frames; stopped at the end of the
    // stream means it finished.
    return state == AL_STOPPED && !impl.channel->impl()->sound->impl()->decoder.AtEnd();
}

// --- Sound ---

Result Sound::getLength(uint32_t* length, uint32_t timeUnit) {
    assert(length && "Sound::getLength(): length is null.");
    // Converts the frame count measured at open, so the length is exact in every unit.
    return ConvertFrames(mImpl->decoder.LengthFrames(), timeUnit, length)
               ? RESULT_OK
               : RESULT_ERR_INVALID_PARAM;
}

Result Sound::release() {
    System::Impl* system = mImpl->system;
    {
        // Once the channel lets go of the sound under the lock, the feeder
        // no longer touches its decoder.
        std::lock_guard<std::mutex> held(system->lock);
        // Only a sound on the channel has queued buffers to take back; any other sound is just
        // dropped.
        if (system->channel && system->channel->impl()->sound == this) {
            if (!system->silent) {
                alSourceStop(system->source);
                alSourcei(system->source, AL_BUFFER, 0);
                FreeAllBuffers(*system);
            }
            // From here on the channel's calls return RESULT_ERR_INVALID_HANDLE.
            system->channel->impl()->sound = nullptr;
        }
    }
    // Done outside the lock: the list belongs to the main thread alone.
    system->sounds.erase(std::remove(system->sounds.begin(), system->sounds.end(), this),
                         system->sounds.end());
    delete this;
    return RESULT_OK;
}

// --- Channel ---

Result Channel::getPosition(uint32_t* position, uint32_t timeUnit) {
    assert(position && "Channel::getPosition(): position is null.");
    if (!mImpl->sound) {
        return RESULT_ERR_INVALID_HANDLE;
    }
    // While paused, the held value is returned untouched, so the position stands exactly still.
    double frames = mImpl->heldFrames;
    if (!mImpl->paused) {
        bool ended = false;
        double reported = 0.0;
        {
            std::lock_guard<std::mutex> held(mImpl->system->lock);
            reported = ReportedFrames(*mImpl, &ended);
        }
        // The clock is the main thread's own: no lock needed for it.
        frames = mImpl->clock.Advance(MonotonicSeconds() - mImpl->originSec, reported, ended);
    }
    const uint32_t length = mImpl->sound->impl()->decoder.LengthFrames();
    // Floored and capped at the length: 1,000.7 frames give 1,000, and a clock past the end gives
    // the length.
    const uint32_t whole = static_cast<uint32_t>(std::min(std::floor(frames), double(length)));
    return ConvertFrames(whole, timeUnit, position) ? RESULT_OK : RESULT_ERR_INVALID_PARAM;
}

// Unlike getPosition, reports the output's raw figure even when paused, without the clock's
// smoothing.
Result Channel::getDevicePosition(double* frames) {
    assert(frames && "Channel::getDevicePosition(): frames is null.");
    if (!mImpl->sound) {
        return RESULT_ERR_INVALID_HANDLE;
    }
    bool ended = false;
    std::lock_guard<std::mutex> held(mImpl->system->lock);
    *frames = ReportedFrames(*mImpl, &ended);
    return RESULT_OK;
}

Result Channel::isPlaying(bool* playing) {
    assert(playing && "Channel::isPlaying(): playing is null.");
    *playing = false;
    // No sound means not playing, reported as success rather than as an invalid handle.
    if (!mImpl->sound) {
        return RESULT_OK;
    }
    bool ended = false;
    std::lock_guard<std::mutex> held(mImpl->system->lock);
    ReportedFrames(*mImpl, &ended);
    *playing = !ended;
    return RESULT_OK;
}

Result Channel::setPaused(bool paused) {
    if (!mImpl->sound) {
        return RESULT_ERR_INVALID_HANDLE;
    }
    // A repeated call changes nothing, so a second pause cannot overwrite the held position.
    if (paused == mImpl->paused) {
        return RESULT_OK;
    }
    System::Impl& system = *mImpl->system;
    const double now = MonotonicSeconds();
    if (paused) {
        // The last position handed out, so that the clock stands exactly
        // still: the output itself stops a little ahead of it.
        mImpl->heldFrames = mImpl->clock.Position();
    } else {
        // The clock starts afresh from the held position: its smoothing would
        // otherwise take the pause for a stall and run to catch up.
        mImpl->originSec = now;
        mImpl->clock.Reset(mImpl->heldFrames);
    }
    if (system.silent) {
        if (paused) {
            // Adds the frames played since the last resume: 2 s at a rate of 44,100 adds 88,200.
            mImpl->silentFrames += (now - mImpl->resumedSec) * kRate;
        } else {
            mImpl->resumedSec = now;
        }
        mImpl->paused = paused;
        return RESULT_OK;
    }
    std::lock_guard<std::mutex> held(system.lock);
    mImpl->paused = paused;
    ALint state = AL_INITIAL;
    alGetSourcei(system.source, AL_SOURCE_STATE, &state);
    if (paused) {
        // Only a playing source is paused; one that ran dry or never started is left as it is.
        if (state == AL_PLAYING) {
            alSourcePause(system.source);
        }
        return alGetError() == AL_NO_ERROR ? RESULT_OK : RESULT_ERR_OUTPUT;
    }
    // Starts a source paused mid-play or one that playSound queued paused.
    if (state == AL_PAUSED || state == AL_INITIAL) {
        alSourcePlay(system.source);
    }
    // A source that ran dry while paused is refilled and restarted here.
    const Result filled = Refill(*mImpl, kQueueBuffers);
    // The feeder is woken so it tops up the queue at once after the resume.
    WakeFeeder(system);
    return filled;
}

Result Channel::setPosition(uint32_t position, uint32_t timeUnit) {
    if (!mImpl->sound) {
        return RESULT_ERR_INVALID_HANDLE;
    }
    Mp3Decoder& decoder = mImpl->sound->impl()->decoder;
    uint32_t frame = 0;
    // A frame at or past the length is refused, as is an unknown unit, before anything is changed.
    if (!FramesFromUnit(position, timeUnit, &frame) || frame >= decoder.LengthFrames()) {
        return RESULT_ERR_INVALID_PARAM;
    }
    System::Impl& system = *mImpl->system;
    // The decoder moves and the queue is rebuilt in one go: the feeder sees
    // either the old place or the new one.
    std::lock_guard<std::mutex> held(system.lock);
    if (!system.silent) {
        // Stopping marks every queued buffer processed; detaching them all and
        // rewinding leaves an empty source in its initial state, ready to play
        // the new place as soon as it is queued.
        alSourceStop(system.source);
        alSourcei(system.source, AL_BUFFER, 0);
        alSourceRewind(system.source);
        FreeAllBuffers(system);
    }
    const double now = MonotonicSeconds();
    // Every counter restarts at the new frame, as if all before it had been taken off the queue
    // and heard.
    mImpl->startFrame = frame;
    mImpl->heldFrames = frame;
    mImpl->originSec = now;
    mImpl->clock.Reset(frame);
    mImpl->framesUnqueued = frame;
    mImpl->framesQueued = 0;
    mImpl->silentFrames = frame;
    mImpl->resumedSec = now;
    // The channel state is already moved, so a failed seek leaves an empty queue and the channel
    // plays nothing.
    if (decoder.Seek(frame) != RESULT_OK) {
        return RESULT_ERR_DECODER;
    }
    if (system.silent) {
        return RESULT_OK;
    }
    const Result filled = Refill(*mImpl, kQueueBuffers);
    if (filled != RESULT_OK) {
        return filled;
    }
    // A paused channel gets its queue filled but stays paused until setPaused starts it.
    if (!mImpl->paused) {
        alSourcePlay(system.source);
    }
    return alGetError() == AL_NO_ERROR ? RESULT_OK : RESULT_ERR_OUTPUT;
}

} // namespace audio
