// Placeholder: a silent output clocked by the monotonic clock, until the
// decoder and the OpenAL output land.
#include "AudioStream.h"

#include <chrono>
#include <cstdio>

namespace audio {

struct System::Impl {
    bool initialised = false;
};
struct Sound::Impl {
    bool playing = false;
    std::chrono::steady_clock::time_point start;
};
struct Channel::Impl {
    Sound* sound = nullptr;
};

namespace {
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
} // namespace

const char* ErrorString(int result) {
    if (result < 0 || result >= int(sizeof kTexts / sizeof kTexts[0])) {
        return "Unknown error.";
    }
    return kTexts[result];
}

System::System() : mImpl(new Impl) {}
System::~System() { delete mImpl; }
Sound::Sound() : mImpl(new Impl) {}
Sound::~Sound() { delete mImpl; }
Channel::Channel() : mImpl(new Impl) {}
Channel::~Channel() { delete mImpl; }

Result System_Create(System** system) {
    *system = new System;
    return RESULT_OK;
}

Result System::getVersion(uint32_t* version) {
    *version = VERSION;
    return RESULT_OK;
}

Result System::init(int, uint32_t, void*) {
    mImpl->initialised = true;
    return RESULT_OK;
}

Result System::createStream(const char* path, uint32_t, void*, Sound** sound) {
    FILE* file = std::fopen(path, "rb");
    if (!file) {
        return RESULT_ERR_FILE_NOTFOUND;
    }
    std::fclose(file);
    *sound = new Sound;
    return RESULT_OK;
}

Result System::playSound(int, Sound* sound, bool, Channel** channel) {
    sound->impl()->playing = true;
    sound->impl()->start = std::chrono::steady_clock::now();
    static Channel* only = new Channel;
    only->impl()->sound = sound;
    *channel = only;
    return RESULT_OK;
}

Result System::update() { return RESULT_OK; }
Result System::close() { return RESULT_OK; }
Result System::release() {
    delete this;
    return RESULT_OK;
}
bool System::isSilent() const { return true; }

Result Sound::getLength(uint32_t* length, uint32_t) {
    *length = 0;
    return RESULT_OK;
}
Result Sound::release() {
    delete this;
    return RESULT_OK;
}

Result Channel::getPosition(uint32_t* position, uint32_t) {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() -
                                                         mImpl->sound->impl()->start)
                               .count();
    *position = static_cast<uint32_t>(seconds * 44100.0) * 4u;
    return RESULT_OK;
}
Result Channel::getDevicePosition(double* frames) {
    *frames = 0.0;
    return RESULT_OK;
}
Result Channel::isPlaying(bool* playing) {
    *playing = true;
    return RESULT_OK;
}

} // namespace audio
