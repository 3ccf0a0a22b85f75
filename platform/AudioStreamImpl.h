#pragma once
// Internal to the audio layer: the implementation records behind
// AudioStream.h's System, Sound and Channel, which AudioStream.cpp (the
// calls) and OutputQueue.cpp (the output's queue and its feeder) share.
// Nothing outside those two includes it; everyone else goes through
// AudioStream.h. Which thread may touch which field, and under which lock, is
// said at each field; the whole scheme is in AudioStream.h.
#include "AudioStream.h"
#include "Mp3Decoder.h"
#include "PlaybackClock.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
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

const int kRate = Mp3Decoder::kRate;
// Six buffers of ~93 ms: the feeder (or, in the browser, update()) may come
// half a second late before the source runs dry, and each refill decodes
// little enough for a frame's budget.
const int kQueueBuffers = 6;
const int kBufferFrames = 4096;

inline double MonotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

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

} // namespace audio
