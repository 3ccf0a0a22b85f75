#include "AudioStream.h"

#include "Mp3Decoder.h"
#include "PlaybackClock.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

// The browser build has no threads: there the frame loop's update() feeds
// the queue, as the only way it can be fed.
#if defined(__EMSCRIPTEN__)
#define TZM_AUDIO_FEEDER 0
#else
#define TZM_AUDIO_FEEDER 1
#include <thread>
#endif

namespace audio {

namespace {

const int kRate = Mp3Decoder::kRate;
// Six buffers of ~93 ms: the feeder (or, in the browser, update()) may come
// half a second late before the source runs dry, and each refill decodes
// little enough for a frame's budget.
const int kQueueBuffers = 6;
const int kBufferFrames = 4096;
#if TZM_AUDIO_FEEDER
// How often the feeder looks at the queue: a fifth of a buffer's length, so
// that a played buffer is refilled long before the other five have played.
const std::chrono::milliseconds kFeedPeriod(20);
#endif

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

double MonotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Opens the default device and, when that fails, gives its name. While the
// backends are probed, the sound libraries print their own complaints about
// missing cards on standard error; they are sent to /dev/null so that the one
// line of the silent fallback is all the user sees. Setting ALSOFT_LOGLEVEL
// keeps them, for whoever is debugging the device.
ALCdevice* OpenDefaultDevice(const char** failedName) {
    const bool quiet = std::getenv("ALSOFT_LOGLEVEL") == nullptr;
    int savedStderr = -1;
    if (quiet) {
        std::fflush(stderr);
        savedStderr = dup(STDERR_FILENO);
        const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (savedStderr >= 0 && devNull >= 0) {
            dup2(devNull, STDERR_FILENO);
        }
        if (devNull >= 0) {
            close(devNull);
        }
    }
    ALCdevice* device = alcOpenDevice(nullptr);
    if (!device) {
        const char* name = alcGetString(nullptr, ALC_DEFAULT_DEVICE_SPECIFIER);
        *failedName = (name && *name) ? name : "default";
    }
    if (savedStderr >= 0) {
        std::fflush(stderr);
        dup2(savedStderr, STDERR_FILENO);
        close(savedStderr);
    }
    return device;
}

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

// --- implementation records ---

struct System::Impl {
    // Written by init and close only, while no feeder runs.
    bool initialised = false;
    bool silent = false;
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    ALuint source = 0;
    ALuint buffers[kQueueBuffers] = {};
    LPALGETSOURCEI64VSOFT getSourcei64v = nullptr;
    // Main thread only.
    std::vector<Sound*> sounds;

    // Everything below, the OpenAL source and its queue, the playing sound's
    // decoder and the channel's fields marked so are shared with the feeder
    // and guarded by lock (see AudioStream.h). Every OpenAL call made while
    // the feeder runs is made under it, so that alGetError reports the
    // errors of the caller's own calls.
    std::mutex lock;
    uint32_t bufferFrames[kQueueBuffers] = {};
    // A fixed array: the feeder takes and gives back buffers without
    // allocating.
    ALuint freeBuffers[kQueueBuffers] = {};
    int freeCount = 0;
    // Made by the first playSound; lives until System::release.
    Channel* channel = nullptr;
    // Decoded samples on their way into a buffer.
    std::vector<int16_t> scratch;
#if TZM_AUDIO_FEEDER
    std::thread feeder;
    std::condition_variable wake;
    bool stopFeeder = false;
    // Test hook: the feeder skips its turns, as on a machine that starves it.
    bool feederHeld = false;
    // The feeder's latest failure, handed out (once) by update().
    Result feederResult = RESULT_OK;
#endif
};

struct Sound::Impl {
    System::Impl* system = nullptr;
    Mp3Decoder decoder;
};

struct Channel::Impl {
    System::Impl* system = nullptr;
    // Shared with the feeder (written under the system's lock): the sound,
    // null once released; paused; startFrame; the queue's counts.
    Sound* sound = nullptr;
    bool paused = false;
    // The frame the source last started from (a play, a seek, or a restart
    // after running dry): everything before it has been heard, or never will
    // be.
    uint64_t startFrame = 0;
    // OpenAL: frames in buffers already taken off the queue, and still on it.
    uint64_t framesUnqueued = 0;
    uint64_t framesQueued = 0;
    // Main thread only: the clock and what it needs.
    double originSec = 0.0; // the clock's time origin: when play was asked
    PlaybackClock clock{double(kRate)};
    // The position while paused, handed out unchanged until the resume.
    double heldFrames = 0.0;
    // Silent output: frames heard before the latest resume, and its time.
    double silentFrames = 0.0;
    double resumedSec = 0.0;
};

System::System() : mImpl(new Impl) {}
System::~System() {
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

// --- the output's side of a channel ---

namespace {

size_t BufferIndex(const System::Impl& system, ALuint name) {
    for (size_t i = 0; i < kQueueBuffers; ++i) {
        if (system.buffers[i] == name) {
            return i;
        }
    }
    assert(false && "OpenAL returned a buffer that is not ours.");
    return 0;
}

// Every buffer back on the free list (the source holds none).
void FreeAllBuffers(System::Impl& system) {
    std::copy(system.buffers, system.buffers + kQueueBuffers, system.freeBuffers);
    system.freeCount = kQueueBuffers;
}

// What the output says has been heard, in frames; *ended once all of it has.
// The system's lock is held: the offset counts from the head of the queue,
// so it and framesUnqueued must come from the same moment.
double ReportedFrames(Channel::Impl& channel, bool* ended) {
    System::Impl& system = *channel.system;
    const Mp3Decoder& decoder = channel.sound->impl()->decoder;
    if (system.silent) {
        double frames = channel.silentFrames;
        if (!channel.paused) {
            frames += (MonotonicSeconds() - channel.resumedSec) * kRate;
        }
        frames = std::min(frames, double(decoder.LengthFrames()));
        *ended = frames >= double(decoder.LengthFrames());
        return frames;
    }

    ALint stateBefore = AL_INITIAL;
    alGetSourcei(system.source, AL_SOURCE_STATE, &stateBefore);
    double offset = 0.0;
    if (system.getSourcei64v) {
        // Offset in 32.32 fixed point from the head of the queue, and the
        // output's latency in nanoseconds: what is mixed but not yet heard.
        ALint64SOFT values[2] = {0, 0};
        system.getSourcei64v(system.source, AL_SAMPLE_OFFSET_LATENCY_SOFT, values);
        offset = double(values[0]) / 4294967296.0 - double(values[1]) * 1e-9 * kRate;
    } else {
        ALint samples = 0;
        alGetSourcei(system.source, AL_SAMPLE_OFFSET, &samples);
        offset = samples;
    }
    ALint stateAfter = AL_INITIAL;
    alGetSourcei(system.source, AL_SOURCE_STATE, &stateAfter);

    // A stopped source reports offset 0, but has played every buffer on its
    // queue (Refill never leaves fresh buffers on a stopped source).
    const bool stopped = stateBefore == AL_STOPPED || stateAfter == AL_STOPPED;
    *ended = stopped && decoder.AtEnd();
    if (stopped) {
        return double(channel.framesUnqueued + channel.framesQueued);
    }
    // Before the first mix has reached the speakers, offset minus latency is
    // negative: nothing has been heard yet from where playback started.
    return std::max(double(channel.startFrame), double(channel.framesUnqueued) + offset);
}

// Takes played buffers off the queue, decodes into at most maxBuffers of them
// and queues them again; restarts a source that ran dry. The system's lock is
// held. Runs on the feeder (one buffer per call, so that the lock is never
// held longer than one decode) and on the main thread when a play, seek or
// resume fills the whole queue at once (and in the browser, in update()).
Result Refill(Channel::Impl& channel, int maxBuffers) {
    System::Impl& system = *channel.system;
    Mp3Decoder& decoder = channel.sound->impl()->decoder;

    // The state first: a source that stops after this is seen next time, with
    // all its buffers processed then.
    ALint state = AL_INITIAL;
    alGetSourcei(system.source, AL_SOURCE_STATE, &state);
    if (state == AL_STOPPED && channel.paused) {
        // Buffers queued on a stopped source count as played; wait for resume.
        return RESULT_OK;
    }
    ALint processed = 0;
    alGetSourcei(system.source, AL_BUFFERS_PROCESSED, &processed);
    for (ALint i = 0; i < processed; ++i) {
        ALuint name = 0;
        alSourceUnqueueBuffers(system.source, 1, &name);
        const size_t index = BufferIndex(system, name);
        channel.framesUnqueued += system.bufferFrames[index];
        channel.framesQueued -= system.bufferFrames[index];
        assert(system.freeCount < kQueueBuffers && "Refill(): more buffers freed than exist.");
        system.freeBuffers[system.freeCount++] = name;
    }
    for (int filled = 0; filled < maxBuffers && system.freeCount > 0 && !decoder.AtEnd();
         ++filled) {
        const ALuint name = system.freeBuffers[system.freeCount - 1];
        const size_t frames = decoder.Read(system.scratch.data(), kBufferFrames);
        alBufferData(name, AL_FORMAT_STEREO16, system.scratch.data(),
                     static_cast<ALsizei>(frames * Mp3Decoder::kBytesPerFrame), kRate);
        alSourceQueueBuffers(system.source, 1, &name);
        system.freeCount--;
        system.bufferFrames[BufferIndex(system, name)] = static_cast<uint32_t>(frames);
        channel.framesQueued += frames;
    }
    if (state == AL_STOPPED && channel.framesQueued > 0) {
        // An underrun: the feeder came too late (a machine starved of CPU).
        // The report stood still while the source was dry, so the position
        // waits rather than jumps. All that was queued before has been heard:
        // the report must not fall back by the device's latency as the new
        // sound starts.
        channel.startFrame = channel.framesUnqueued;
        alSourcePlay(system.source);
    }
    return alGetError() == AL_NO_ERROR ? RESULT_OK : RESULT_ERR_OUTPUT;
}

#if TZM_AUDIO_FEEDER
// The feeder thread: tops up the queue every kFeedPeriod (or when woken),
// one buffer per turn of the lock, until close() stops it. No allocation
// here, and the lock is held for one buffer's decode at most.
void FeedLoop(System::Impl* system) {
    std::unique_lock<std::mutex> held(system->lock);
    while (!system->stopFeeder) {
        Channel* channel = system->channel;
        if (!system->feederHeld && channel && channel->impl()->sound) {
            const int freeBefore = system->freeCount;
            const Result result = Refill(*channel->impl(), 1);
            if (result != RESULT_OK) {
                system->feederResult = result;
            }
            // A buffer was just filled and more may be free: let the main
            // thread in, then go on without waiting.
            if (result == RESULT_OK && system->freeCount < freeBefore) {
                held.unlock();
                std::this_thread::yield();
                held.lock();
                continue;
            }
        }
        system->wake.wait_for(held, kFeedPeriod);
    }
}

void StopFeeder(System::Impl& system) {
    if (!system.feeder.joinable()) {
        return;
    }
    {
        std::lock_guard<std::mutex> held(system.lock);
        system.stopFeeder = true;
    }
    system.wake.notify_one();
    system.feeder.join();
    system.stopFeeder = false;
    system.feederHeld = false;
    system.feederResult = RESULT_OK;
}
#endif

// Nudges the feeder after the main thread changed what it should play.
void WakeFeeder(System::Impl& system) {
#if TZM_AUDIO_FEEDER
    system.wake.notify_one();
#else
    (void)system;
#endif
}

} // namespace

// --- errors and creation ---

const char* ErrorString(int result) {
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

Result System::init(int maxChannels, uint32_t flags, void* /*extraDriverData*/) {
    if (mImpl->initialised) {
        return RESULT_ERR_INITIALIZED;
    }
    if (maxChannels < 1) {
        return RESULT_ERR_INVALID_PARAM;
    }
    mImpl->scratch.assign(size_t(kBufferFrames) * Mp3Decoder::kChannels, 0);
    mImpl->initialised = true;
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
    const ALCint attributes[] = {ALC_FREQUENCY, kRate, 0};
    ALCcontext* context = alcCreateContext(device, attributes);
    if (!context || !alcMakeContextCurrent(context)) {
        std::fprintf(stderr, "Audio: cannot start the audio device \"%s\"; playing in silence\n",
                     alcGetString(device, ALC_DEVICE_SPECIFIER));
        if (context) {
            alcDestroyContext(context);
        }
        alcCloseDevice(device);
        return RESULT_OK;
    }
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
    if (alIsExtensionPresent("AL_SOFT_source_latency")) {
        mImpl->getSourcei64v =
            reinterpret_cast<LPALGETSOURCEI64VSOFT>(alGetProcAddress("alGetSourcei64vSOFT"));
    }
    mImpl->device = device;
    mImpl->context = context;
    mImpl->source = source;
    FreeAllBuffers(*mImpl);
    mImpl->silent = false;
#if TZM_AUDIO_FEEDER
    // Started last, on a complete system; a real device (the null one
    // included) only: the silent output has no queue to feed.
    mImpl->feeder = std::thread(FeedLoop, mImpl);
#endif
    return RESULT_OK;
}

Result System::createStream(const char* path, uint32_t /*mode*/, void* /*extendedInfo*/,
                            Sound** sound) {
    assert(sound && "System::createStream(): sound is null.");
    *sound = nullptr;
    if (!mImpl->initialised) {
        return RESULT_ERR_NOT_INITIALIZED;
    }
    if (!path) {
        return RESULT_ERR_INVALID_PARAM;
    }
    Sound* created = new Sound;
    const Result opened = created->mImpl->decoder.Open(path);
    if (opened != RESULT_OK) {
        delete created;
        return opened;
    }
    created->mImpl->system = mImpl;
    mImpl->sounds.push_back(created);
    *sound = created;
    return RESULT_OK;
}

Result System::playSound(int channelIndex, Sound* sound, bool paused, Channel** channel) {
    assert(channel && "System::playSound(): channel is null.");
    if (!mImpl->initialised) {
        return RESULT_ERR_NOT_INITIALIZED;
    }
    if (channelIndex != -1 && channelIndex != 0) {
        return RESULT_ERR_INVALID_PARAM;
    }
    if (!sound ||
        std::find(mImpl->sounds.begin(), mImpl->sounds.end(), sound) == mImpl->sounds.end()) {
        return RESULT_ERR_INVALID_HANDLE;
    }
    std::unique_lock<std::mutex> held(mImpl->lock);
    if (!mImpl->channel) {
        mImpl->channel = new Channel;
        mImpl->channel->mImpl->system = mImpl;
    }
    Channel::Impl& state = *mImpl->channel->mImpl;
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
        const Result filled = Refill(state, kQueueBuffers);
        if (filled != RESULT_OK) {
            state.sound = nullptr;
            return filled;
        }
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
    if (mImpl->silent) {
        return RESULT_OK;
    }
    std::lock_guard<std::mutex> held(mImpl->lock);
#if TZM_AUDIO_FEEDER
    const Result result = mImpl->feederResult;
    mImpl->feederResult = RESULT_OK;
    return result;
#else
    if (!mImpl->channel || !mImpl->channel->mImpl->sound) {
        return RESULT_OK;
    }
    return Refill(*mImpl->channel->mImpl, kQueueBuffers);
#endif
}

Result System::close() {
    if (!mImpl->initialised) {
        return RESULT_ERR_NOT_INITIALIZED;
    }
#if TZM_AUDIO_FEEDER
    // Before any sound or OpenAL object goes: the feeder uses them all.
    StopFeeder(*mImpl);
#endif
    while (!mImpl->sounds.empty()) {
        mImpl->sounds.back()->release();
    }
    if (mImpl->context) {
        alDeleteSources(1, &mImpl->source);
        alDeleteBuffers(kQueueBuffers, mImpl->buffers);
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(mImpl->context);
        alcCloseDevice(mImpl->device);
    }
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
#if TZM_AUDIO_FEEDER
    System::Impl& impl = *system->impl();
    if (!impl.feeder.joinable()) {
        return false;
    }
    {
        std::lock_guard<std::mutex> guard(impl.lock);
        impl.feederHeld = held;
    }
    impl.wake.notify_one();
    return true;
#else
    (void)held;
    return false;
#endif
}

bool OutputDryForTest(System* system) {
    assert(system && "OutputDryForTest(): system is null.");
    System::Impl& impl = *system->impl();
    if (impl.silent || !impl.channel || !impl.channel->impl()->sound) {
        return false;
    }
    std::lock_guard<std::mutex> guard(impl.lock);
    ALint state = AL_INITIAL;
    alGetSourcei(impl.source, AL_SOURCE_STATE, &state);
    return state == AL_STOPPED && !impl.channel->impl()->sound->impl()->decoder.AtEnd();
}

// --- Sound ---

Result Sound::getLength(uint32_t* length, uint32_t timeUnit) {
    assert(length && "Sound::getLength(): length is null.");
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
        if (system->channel && system->channel->impl()->sound == this) {
            if (!system->silent) {
                alSourceStop(system->source);
                alSourcei(system->source, AL_BUFFER, 0);
                FreeAllBuffers(*system);
            }
            system->channel->impl()->sound = nullptr;
        }
    }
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
    const uint32_t whole = static_cast<uint32_t>(std::min(std::floor(frames), double(length)));
    return ConvertFrames(whole, timeUnit, position) ? RESULT_OK : RESULT_ERR_INVALID_PARAM;
}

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
        if (state == AL_PLAYING) {
            alSourcePause(system.source);
        }
        return alGetError() == AL_NO_ERROR ? RESULT_OK : RESULT_ERR_OUTPUT;
    }
    if (state == AL_PAUSED || state == AL_INITIAL) {
        alSourcePlay(system.source);
    }
    // A source that ran dry while paused is refilled and restarted here.
    const Result filled = Refill(*mImpl, kQueueBuffers);
    WakeFeeder(system);
    return filled;
}

Result Channel::setPosition(uint32_t position, uint32_t timeUnit) {
    if (!mImpl->sound) {
        return RESULT_ERR_INVALID_HANDLE;
    }
    Mp3Decoder& decoder = mImpl->sound->impl()->decoder;
    uint32_t frame = 0;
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
    mImpl->startFrame = frame;
    mImpl->heldFrames = frame;
    mImpl->originSec = now;
    mImpl->clock.Reset(frame);
    mImpl->framesUnqueued = frame;
    mImpl->framesQueued = 0;
    mImpl->silentFrames = frame;
    mImpl->resumedSec = now;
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
    if (!mImpl->paused) {
        alSourcePlay(system.source);
    }
    return alGetError() == AL_NO_ERROR ? RESULT_OK : RESULT_ERR_OUTPUT;
}

} // namespace audio
