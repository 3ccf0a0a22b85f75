/*
 * Converts between the audio layer's playback positions and music rows. Byte positions and lengths
 * become rows through RowFromPcmBytes, and a row becomes a PCM frame for a seek through
 * PcmFrameFromRow. Channels and sounds arrive untyped and are cast back to the audio types here.
 */
#include "MusicClock.h"

#include "AudioStream.h"

#include <cmath>

const char* music_url = "data/brenlo.mp3";

double RowFromPcmBytes(uint32_t pcmBytes) {
    // 44100 frames a second x 2 channels x 2 bytes gives 176400 bytes a second, so a position of
    // 176400 bytes reads back as row 23.2.
    double bytesPerSecond = static_cast<double>(kSampleRate);
    bytesPerSecond *= 2.0;
    bytesPerSecond *= 2.0;
    return static_cast<double>(pcmBytes) / bytesPerSecond * kRowsPerSecond;
}

double fmod_get_row(void* channel) {
    uint32_t position = 0;
    static_cast<audio::Channel*>(channel)->getPosition(&position, audio::TIMEUNIT_PCMBYTES);
    return RowFromPcmBytes(position);
}

double MusicEndRow(void* sound) {
    uint32_t lengthBytes = 0;
    static_cast<audio::Sound*>(sound)->getLength(&lengthBytes, audio::TIMEUNIT_PCMBYTES);
    return RowFromPcmBytes(lengthBytes);
}

uint32_t PcmFrameFromRow(double row) {
    // The tolerance keeps a row computed from a frame (a few ulps above or
    // below it) on that frame rather than the next.
    const double frame = std::ceil(row / kRowsPerSecond * static_cast<double>(kSampleRate) - 1e-6);
    const double lastFrame = static_cast<double>(UINT32_MAX / 4u);
    if (!(frame > 0.0)) {
        return 0;
    }
    return frame >= lastFrame ? UINT32_MAX / 4u : static_cast<uint32_t>(frame);
}

int SeekMusicToRow(void* channel, double row) {
    return static_cast<audio::Channel*>(channel)->setPosition(PcmFrameFromRow(row),
                                                              audio::TIMEUNIT_PCM);
}
