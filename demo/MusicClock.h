#pragma once
// The music clock: the playback position turned into the music row, the time
// base of every track. 23.2 rows per second of 44.1 kHz 16-bit stereo PCM.
#include <cstdint>

// The music's sample rate, which the audio layer decodes every file to.
const int kSampleRate = 44100;
// Path of the music file, relative to the run folder.
extern const char* music_url;

// Rows per second of music.
constexpr double kRowsPerSecond = 23.2;

// row = bytes / (kSampleRate * 2 * 2) * 23.2, in double precision. This and
// PcmFrameFromRow are the one formula between positions and rows: every
// host and the audio seek go through them.
double RowFromPcmBytes(uint32_t pcmBytes);

// The music row of an audio::Channel (passed untyped). Reads the position
// only: neither updates the audio system nor checks the call's result.
double fmod_get_row(void* channel);

// The row at which an audio::Sound (passed untyped) ends: its whole length,
// which the position reaches exactly once it has been heard to the end.
double MusicEndRow(void* sound);

// The PCM frame at which the row is heard: the first frame at or after it (not
// the nearest), so that the row read back is never a hair below the row
// asked for: a seek to a marker lands in its section, and a bar's first row
// reads as that bar. RowFromPcmBytes(4 * frame) gives the row back to within
// one frame above. Rows below 0 (and not-a-number) give frame 0; rows past
// the 32-bit range of bytes give its last frame.
uint32_t PcmFrameFromRow(double row);

// Moves the music of an audio::Channel (passed untyped) to the row: a seek to
// PcmFrameFromRow(row), heard from the output's next mix; fmod_get_row then
// reads that row at once. Returns the audio::Result of the seek.
int SeekMusicToRow(void* channel, double row);
