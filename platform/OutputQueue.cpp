#include "OutputQueue.h"

#include <algorithm>
#include <cassert>

namespace audio {

namespace {

#if TZM_AUDIO_FEEDER
// How often the feeder looks at the queue: a fifth of a buffer's length, so
// that a played buffer is refilled long before the other five have played.
const std::chrono::milliseconds kFeedPeriod(20);
#endif

size_t BufferIndex(const System::Impl& system, ALuint name) {
    for (size_t i = 0; i < kQueueBuffers; ++i) {
        if (system.buffers[i] == name) {
            return i;
        }
    }
    assert(false && "OpenAL returned a buffer that is not ours.");
    return 0;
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
#endif

} // namespace

// --- the queue ---

void FreeAllBuffers(System::Impl& system) {
    std::copy(system.buffers, system.buffers + kQueueBuffers, system.freeBuffers);
    system.freeCount = kQueueBuffers;
}

// The lock is held: the offset counts from the head of the queue, so it and
// framesUnqueued must come from the same moment.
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

Result ServiceQueue(System::Impl& system) {
#if TZM_AUDIO_FEEDER
    const Result result = system.feederResult;
    system.feederResult = RESULT_OK;
    return result;
#else
    if (!system.channel || !system.channel->impl()->sound) {
        return RESULT_OK;
    }
    return Refill(*system.channel->impl(), kQueueBuffers);
#endif
}

// --- the feeder ---

void StartFeeder(System::Impl& system) {
#if TZM_AUDIO_FEEDER
    system.feeder = std::thread(FeedLoop, &system);
#else
    (void)system;
#endif
}

void StopFeeder(System::Impl& system) {
#if TZM_AUDIO_FEEDER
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
#else
    (void)system;
#endif
}

void WakeFeeder(System::Impl& system) {
#if TZM_AUDIO_FEEDER
    system.wake.notify_one();
#else
    (void)system;
#endif
}

bool HoldFeeder(System::Impl& system, bool held) {
#if TZM_AUDIO_FEEDER
    if (!system.feeder.joinable()) {
        return false;
    }
    {
        std::lock_guard<std::mutex> guard(system.lock);
        system.feederHeld = held;
    }
    system.wake.notify_one();
    return true;
#else
    (void)system;
    (void)held;
    return false;
#endif
}

} // namespace audio
