#pragma once
// The audio stream layer: one music stream decoded from mp3 as it plays and
// sent to the sound card, and the playback position that the demo uses as its
// music clock. Ten operations, each returning a result code with a text of its
// own (ErrorString).
//
// Threads: every call below is made from one thread, the main thread. On a
// real OpenAL device (the null one included) the system runs a thread of its
// own, the feeder, from init to close: it keeps the output's queue topped up,
// so that a stall of the main thread (a long reload, a slow frame) never
// stalls the sound. One lock guards what the two share: the OpenAL source and
// its queue (and every OpenAL call made while the feeder runs), the playing
// sound's decoder, the queue's bookkeeping (frames queued and taken off the
// queue, the frame the latest play or seek started from), the channel's
// sound and its pause. The feeder holds it for one buffer's decode at most
// and allocates nothing; the main thread holds it inside these calls only,
// for a read of the output's report or, in play, seek and resume, while it
// fills the queue itself. The music clock (the smoothing of getPosition) is
// the main thread's alone. close() stops and joins the feeder before any
// sound or OpenAL object is freed. The silent output has no queue and no
// feeder; in the browser (Emscripten, no threads) there is no feeder either
// and update() fills the queue, as the frame loop calls it.
//
// Output is always 44,100 Hz, 16-bit, stereo whatever the file holds, so a
// position in PCM bytes is 176,400 bytes per second of music.
//
// Decoding is libmpg123, in pieces of about 0.1 s as the output needs them; the
// output is OpenAL Soft: one streaming source fed from a queue of six buffers
// (about 0.56 s) that the feeder refills. If the feeder comes so late that the
// queue ran dry (a machine starved of CPU), it restarts the source; the
// position then waits for the sound instead of jumping.
//
// When no audio device can be opened, init() still succeeds: it says so in one
// line on standard error and plays on a silent output clocked by the monotonic
// clock, so that the demo runs (in silence) on machines without a sound card.
//
// The position (Channel::getPosition) is the music clock: what has been heard,
// never going backwards, moving on every poll (see PlaybackClock.h).
//
// Ownership: the system owns every sound it created and its one channel.
// A Sound* is valid until Sound::release or System::close; the Channel* until
// System::release (after its sound is released, its calls return
// RESULT_ERR_INVALID_HANDLE). Null out-pointers are programming errors and
// assert.
//
// A seek (Channel::setPosition) moves playback to an exact PCM frame and the
// position jumps there with it; pause holds the position.
//
// It does NOT loop, mix several sounds or play 3D sound.
#include <cstdint>

namespace audio {

enum Result : int {
    RESULT_OK = 0,
    RESULT_ERR_INVALID_PARAM = 1,
    RESULT_ERR_INVALID_HANDLE = 2,
    RESULT_ERR_NOT_INITIALIZED = 3,
    RESULT_ERR_INITIALIZED = 4,
    RESULT_ERR_FILE_NOTFOUND = 5,
    RESULT_ERR_FILE_BAD = 6,
    RESULT_ERR_FORMAT = 7,
    RESULT_ERR_MEMORY = 8,
    RESULT_ERR_OUTPUT = 9,
    RESULT_ERR_CHANNEL_ALLOC = 10,
    RESULT_ERR_DECODER = 11,
};

// Text of a result code; "Unknown error." for any code outside the table.
const char* ErrorString(int result);

// This layer's version, one hexadecimal number: 0xMMmmpppp.
const uint32_t VERSION = 0x00050000;

// Modes for createStream; others are accepted and ignored.
const uint32_t MODE_2D = 0x00000008;
const uint32_t MODE_SOFTWARE = 0x00000040;
const uint32_t MODE_CREATESTREAM = 0x00000080;
const uint32_t MODE_ACCURATETIME = 0x00004000;

// Flags for init.
const uint32_t INIT_NORMAL = 0x0;
// Never open a device: play on the silent output (tests, offline tools).
const uint32_t INIT_SILENT_OUTPUT = 0x1;

// Time units for getPosition and getLength.
const uint32_t TIMEUNIT_MS = 1;
const uint32_t TIMEUNIT_PCM = 2;      // sample frames
const uint32_t TIMEUNIT_PCMBYTES = 4; // bytes of 44.1 kHz 16-bit stereo

class Sound;
class Channel;

class System {
  public:
    Result getVersion(uint32_t* version);
    // Opens the default device (or the silent output). maxChannels must be
    // >= 1 (RESULT_ERR_INVALID_PARAM); only one sound plays at a time anyway.
    // extraDriverData is ignored. RESULT_ERR_INITIALIZED when called twice.
    Result init(int maxChannels, uint32_t flags, void* extraDriverData);
    // Opens the file and scans every frame header, so that the length is
    // exact before playback; decodes nothing yet. The sound is owned by the
    // system until Sound::release. RESULT_ERR_FILE_NOTFOUND for a missing
    // file, RESULT_ERR_FILE_BAD for one that cannot be read (or a folder),
    // RESULT_ERR_FORMAT for one that holds no decodable mp3 audio; *sound is
    // then null. Every stream plays exactly its measured length.
    Result createStream(const char* path, uint32_t mode, void* extendedInfo, Sound** sound);
    // Starts the sound at once (unless paused). channelIndex -1: any free
    // channel; 0 is the only channel. RESULT_ERR_CHANNEL_ALLOC while another
    // sound is playing.
    Result playSound(int channelIndex, Sound* sound, bool paused, Channel** channel);
    // Call once per frame. With a feeder: returns (once) the feeder's latest
    // failure to queue sound (RESULT_ERR_OUTPUT) and does nothing else. In the
    // browser: decodes and queues what the output needs next.
    Result update();
    // Releases every sound and the output; init may be called again.
    Result close();
    // Frees the system; the pointer is invalid afterwards.
    Result release();

    // True when init fell back to (or was asked for) the silent output.
    bool isSilent() const;

    struct Impl;
    Impl* impl() const { return mImpl; }

  private:
    friend Result System_Create(System** system);
    System();
    ~System();
    Impl* mImpl;
};

// Creates a system; free it with System::release.
Result System_Create(System** system);

class Sound {
  public:
    // Length of the whole stream in the given unit (exact: measured at open).
    Result getLength(uint32_t* length, uint32_t timeUnit);
    // Stops it if playing and frees it; the pointer is invalid afterwards.
    Result release();

    struct Impl;
    Impl* impl() const { return mImpl; }

  private:
    friend class System;
    Sound();
    ~Sound();
    Impl* mImpl;
};

class Channel {
  public:
    // What has been heard so far: never goes backwards, stays at the stream's
    // length once it has ended.
    Result getPosition(uint32_t* position, uint32_t timeUnit);
    // The output's own report of what has been heard (sample offset minus
    // latency, 0 before the first sound; the elapsed time on the silent
    // output) in sample frames, without the smoothing; for measuring the clock.
    Result getDevicePosition(double* frames);
    // False once the sound has been heard to its end (or released).
    Result isPlaying(bool* playing);
    // Holds or resumes playback; the position holds with it, exactly, and runs
    // on from the same value after the resume.
    Result setPaused(bool paused);
    // Moves playback to position (TIMEUNIT_PCM frames, TIMEUNIT_MS, or
    // TIMEUNIT_PCMBYTES rounded down to a frame). What the output had queued
    // is dropped and the stream decoded from that frame, so the new place is
    // heard from the output's next mix on (one mixing period, plus the
    // device's own latency). getPosition returns the frame at once, holds it
    // until the output reports the new sound heard and runs on from there:
    // a jump, with no smoothing across it. A paused channel stays paused.
    // RESULT_ERR_INVALID_PARAM for a position at or past the length or an
    // unknown unit; RESULT_ERR_DECODER when the stream cannot seek (the
    // channel then plays nothing until the next seek or play).
    Result setPosition(uint32_t position, uint32_t timeUnit);

    struct Impl;
    Impl* impl() const { return mImpl; }

  private:
    friend class System;
    Channel();
    ~Channel();
    Impl* mImpl;
};

// Test hook: holds the feeder still (true) or lets it run again (false), as
// a machine that starves it would, so that an underrun can be made on
// purpose. False when there is no feeder (silent output, browser).
bool HoldFeederForTest(System* system, bool held);
// Test hook: true while the output has run dry (its source stopped before the
// end of the stream), until the feeder restarts it.
bool OutputDryForTest(System* system);

} // namespace audio
