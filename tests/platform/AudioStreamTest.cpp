// The audio stream layer on real mp3 files (made at build time with sox and
// lame: 440 Hz sines at 44.1 kHz stereo, 22.05 kHz mono and 48 kHz stereo),
// decoded through the real path and played on OpenAL's null output or the
// silent output.
#include "AudioStream.h"
#include "Mp3Decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const double kRate = 44100.0;
const uint32_t kBytesPerSec = 176400;

std::string Fixture(const char* name) {
    return std::string(TZM_AUDIO_FIXTURES) + "/" + name;
}

double NowSec() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A file in a fresh temporary folder, removed with it.
class TempFile {
  public:
    explicit TempFile(const std::vector<unsigned char>& bytes) {
        char folder[] = "/tmp/audio_test_XXXXXX";
        EXPECT_NE(mkdtemp(folder), nullptr);
        mFolder = folder;
        mPath = mFolder + "/music.mp3";
        FILE* file = std::fopen(mPath.c_str(), "wb");
        EXPECT_NE(file, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    ~TempFile() {
        std::remove(mPath.c_str());
        rmdir(mFolder.c_str());
    }
    const char* path() const { return mPath.c_str(); }
    const char* folder() const { return mFolder.c_str(); }

  private:
    std::string mFolder, mPath;
};

std::vector<unsigned char> ReadAll(const std::string& path) {
    std::vector<unsigned char> bytes;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        return bytes;
    }
    int c;
    while ((c = std::fgetc(file)) != EOF) {
        bytes.push_back(static_cast<unsigned char>(c));
    }
    std::fclose(file);
    return bytes;
}

// A system on the null output (ALSOFT_DRIVERS is read at OpenAL's first call)
// or the silent one.
audio::System* MakeSystem(bool silent) {
    setenv("ALSOFT_DRIVERS", "null", 1);
    audio::System* system = nullptr;
    EXPECT_EQ(audio::System_Create(&system), audio::RESULT_OK);
    EXPECT_EQ(system->init(1, silent ? audio::INIT_SILENT_OUTPUT : audio::INIT_NORMAL, nullptr),
              audio::RESULT_OK);
    EXPECT_EQ(system->isSilent(), silent);
    return system;
}

TEST(Mp3Decoder, DecodesEveryFileAs44kStereoOfTheRightLengthAndPitch) {
    struct Case {
        const char* file;
        double seconds;
        int sourceRate;
        int samplesPerMp3Frame;
    };
    const Case cases[] = {
        {"stereo44.mp3", 5.0, 44100, 1152},
        {"mono22.mp3", 1.5, 22050, 576},
        {"stereo48.mp3", 1.5, 48000, 1152},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        audio::Mp3Decoder decoder;
        ASSERT_EQ(decoder.Open(Fixture(c.file).c_str()), audio::RESULT_OK);
        // One mp3 frame, in frames of the 44.1 kHz output.
        const double frameTolerance = c.samplesPerMp3Frame * kRate / c.sourceRate;
        EXPECT_NEAR(double(decoder.LengthFrames()), c.seconds * kRate, frameTolerance);

        std::vector<int16_t> pcm;
        std::vector<int16_t> piece(4096 * 2);
        while (size_t frames = decoder.Read(piece.data(), 4096)) {
            pcm.insert(pcm.end(), piece.begin(), piece.begin() + frames * 2);
        }
        EXPECT_EQ(pcm.size() / 2, decoder.LengthFrames());
        EXPECT_TRUE(decoder.AtEnd());

        // The sine survives resampling and up-mixing: 440 Hz in both
        // channels (a file played at its own rate as if 44.1 kHz would not be).
        for (int channel = 0; channel < 2; ++channel) {
            size_t crossings = 0;
            double energy = 0.0;
            for (size_t i = 2 + channel; i < pcm.size(); i += 2) {
                crossings += (pcm[i - 2] < 0) != (pcm[i] < 0);
                energy += double(pcm[i]) * pcm[i];
            }
            const double seconds = double(pcm.size() / 2) / kRate;
            EXPECT_NEAR(crossings / 2.0 / seconds, 440.0, 5.0) << "channel " << channel;
            EXPECT_GT(std::sqrt(energy / double(pcm.size() / 2)), 3000.0) << "channel " << channel;
        }
    }
}

// A damaged Info tag that claims far more frames than the file holds: its
// gapless values cannot be trusted (and resampling with them costs time in
// proportion to the claim), so the file is decoded whole, every mp3 frame that
// is really there, untrimmed.
TEST(Mp3Decoder, DecodesAFileWhoseInfoTagClaimsTooManyFramesUntrimmed) {
    std::vector<unsigned char> bytes = ReadAll(Fixture("mono22.mp3"));
    // The tag sits in the first frame; lame writes "Info" for a constant rate.
    const auto firstFrameEnd = bytes.begin() + std::min<size_t>(bytes.size(), 200);
    const std::string id = "Info";
    const auto found = std::search(bytes.begin(), firstFrameEnd, id.begin(), id.end());
    ASSERT_LT(found + 12, firstFrameEnd) << "the fixture has no Info tag";
    const size_t tag = size_t(found - bytes.begin());
    ASSERT_TRUE(bytes[tag + 7] & 1) << "the tag holds no frame count";
    std::fill(bytes.begin() + tag + 8, bytes.begin() + tag + 12, 0xff);
    TempFile file(bytes);

    audio::Mp3Decoder decoder;
    ASSERT_EQ(decoder.Open(file.path()), audio::RESULT_OK);
    // 1.5 s at 22.05 kHz with the encoder's delay and padding fills 60 frames
    // of 576 samples; at 44.1 kHz each gives twice as many.
    EXPECT_EQ(decoder.LengthFrames(), 60u * 576u * 2u);
}

TEST(AudioStream, LengthIsMeasuredAtOpenInEveryUnit) {
    audio::System* system = MakeSystem(true);
    audio::Sound* sound = nullptr;
    ASSERT_EQ(system->createStream(Fixture("stereo48.mp3").c_str(), audio::MODE_CREATESTREAM,
                                   nullptr, &sound),
              audio::RESULT_OK);
    uint32_t frames = 0, bytes = 0, ms = 0;
    EXPECT_EQ(sound->getLength(&frames, audio::TIMEUNIT_PCM), audio::RESULT_OK);
    EXPECT_EQ(sound->getLength(&bytes, audio::TIMEUNIT_PCMBYTES), audio::RESULT_OK);
    EXPECT_EQ(sound->getLength(&ms, audio::TIMEUNIT_MS), audio::RESULT_OK);
    EXPECT_NEAR(double(bytes), 1.5 * kBytesPerSec, 1152.0 * kRate / 48000.0 * 4.0);
    EXPECT_EQ(bytes, frames * 4);
    EXPECT_EQ(ms, uint32_t(uint64_t(frames) * 1000 / 44100));
    uint32_t unused = 0;
    EXPECT_EQ(sound->getLength(&unused, 3), audio::RESULT_ERR_INVALID_PARAM);
    EXPECT_EQ(system->release(), audio::RESULT_OK);
}

TEST(AudioStream, RefusesMissingAndUndecodableFilesWithTheirCodes) {
    const std::vector<unsigned char> realMp3 = ReadAll(Fixture("stereo44.mp3"));
    ASSERT_GT(realMp3.size(), 1000u);
    const std::string text = "This is a text file, not music.\n";
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        audio::Result expected;
        const char* message;
    };
    const Case cases[] = {
        {"empty file", {}, audio::RESULT_ERR_FORMAT, "Unsupported file or audio format."},
        {"text",
         {text.begin(), text.end()},
         audio::RESULT_ERR_FORMAT,
         "Unsupported file or audio format."},
        {"zeros", std::vector<unsigned char>(8192, 0), audio::RESULT_ERR_FORMAT,
         "Unsupported file or audio format."},
        {"only the first 100 bytes of an mp3",
         std::vector<unsigned char>(realMp3.begin(), realMp3.begin() + 100),
         audio::RESULT_ERR_FORMAT, "Unsupported file or audio format."},
    };
    audio::System* system = MakeSystem(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFile file(c.bytes);
        audio::Sound* sound = reinterpret_cast<audio::Sound*>(1);
        EXPECT_EQ(system->createStream(file.path(), audio::MODE_CREATESTREAM, nullptr, &sound),
                  c.expected);
        EXPECT_EQ(sound, nullptr);
        EXPECT_STREQ(audio::ErrorString(c.expected), c.message);
    }

    audio::Sound* sound = nullptr;
    EXPECT_EQ(system->createStream("/nonexistent/brenlo.mp3", 0, nullptr, &sound),
              audio::RESULT_ERR_FILE_NOTFOUND);
    EXPECT_STREQ(audio::ErrorString(audio::RESULT_ERR_FILE_NOTFOUND), "File not found.");
    TempFile inFolder({1, 2, 3});
    EXPECT_EQ(system->createStream(inFolder.folder(), 0, nullptr, &sound),
              audio::RESULT_ERR_FILE_BAD);
    EXPECT_STREQ(audio::ErrorString(-1), "Unknown error.");
    EXPECT_STREQ(audio::ErrorString(96), "Unknown error.");
    EXPECT_EQ(system->release(), audio::RESULT_OK);
}

TEST(AudioStream, CallsOutOfOrderReturnCodes) {
    audio::System* system = nullptr;
    ASSERT_EQ(audio::System_Create(&system), audio::RESULT_OK);
    audio::Sound* sound = nullptr;
    EXPECT_EQ(system->createStream(Fixture("mono22.mp3").c_str(), 0, nullptr, &sound),
              audio::RESULT_ERR_NOT_INITIALIZED);
    EXPECT_EQ(system->init(0, audio::INIT_SILENT_OUTPUT, nullptr), audio::RESULT_ERR_INVALID_PARAM);
    ASSERT_EQ(system->init(1, audio::INIT_SILENT_OUTPUT, nullptr), audio::RESULT_OK);
    EXPECT_EQ(system->init(1, audio::INIT_SILENT_OUTPUT, nullptr), audio::RESULT_ERR_INITIALIZED);
    ASSERT_EQ(system->createStream(Fixture("mono22.mp3").c_str(), 0, nullptr, &sound),
              audio::RESULT_OK);
    audio::Channel* channel = nullptr;
    EXPECT_EQ(system->playSound(3, sound, false, &channel), audio::RESULT_ERR_INVALID_PARAM);
    ASSERT_EQ(system->playSound(-1, sound, false, &channel), audio::RESULT_OK);
    audio::Channel* second = nullptr;
    EXPECT_EQ(system->playSound(-1, sound, false, &second), audio::RESULT_ERR_CHANNEL_ALLOC);
    // A released sound leaves its channel answering, not dangling.
    EXPECT_EQ(sound->release(), audio::RESULT_OK);
    uint32_t position = 0;
    EXPECT_EQ(channel->getPosition(&position, audio::TIMEUNIT_PCMBYTES),
              audio::RESULT_ERR_INVALID_HANDLE);
    EXPECT_EQ(system->close(), audio::RESULT_OK);
    EXPECT_EQ(system->close(), audio::RESULT_ERR_NOT_INITIALIZED);
    EXPECT_EQ(system->release(), audio::RESULT_OK);
}

// Plays the 5 s file as the frame loop would (update, read, a short wait) and
// checks the clock: never backwards, never a leap past its slew limit, never
// ahead of what the output reports heard, at the rate of the samples the
// output consumed, and at the length once the stream has ended.
//
// Every figure is taken against the output's own count of frames heard, not
// the wall clock: on a loaded machine the null output's mixing thread is
// starved and then catches up, so its rate against the wall clock says how
// busy the machine was, not whether the clock is right. The waits are bounds
// for a hang, never a speed.
void CheckClockOverWholeStream(bool silent) {
    audio::System* system = MakeSystem(silent);
    audio::Sound* sound = nullptr;
    ASSERT_EQ(system->createStream(Fixture("stereo44.mp3").c_str(), audio::MODE_CREATESTREAM,
                                   nullptr, &sound),
              audio::RESULT_OK);
    uint32_t length = 0;
    sound->getLength(&length, audio::TIMEUNIT_PCMBYTES);
    audio::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(-1, sound, false, &channel), audio::RESULT_OK);

    uint32_t previous = 0;
    double previousBeforeSec = NowSec();
    // The window measured: from half a second of sound heard, for 3 s heard.
    const double windowStartFrames = 0.5 * kRate;
    const double windowEndFrames = 3.5 * kRate;
    double startHeard = -1.0, endHeard = -1.0;
    uint32_t startPosition = 0, endPosition = 0;
    bool playing = true;
    const double deadline = NowSec() + 120.0;
    while (playing && NowSec() < deadline) {
        const double beforeSec = NowSec();
        system->update();
        uint32_t position = 0;
        ASSERT_EQ(channel->getPosition(&position, audio::TIMEUNIT_PCMBYTES), audio::RESULT_OK);
        const double afterSec = NowSec();
        double heardFrames = 0.0;
        ASSERT_EQ(channel->getDevicePosition(&heardFrames), audio::RESULT_OK);
        ASSERT_LE(position / 4, heardFrames + 0.002 * kRate + 1.0) << "ahead of what was heard";
        ASSERT_GE(position, previous) << "went backwards";
        ASSERT_EQ(position % 4, 0u);
        // The clock's own limit: at most 10 % faster than the time that passed
        // between two reads, however long that was.
        ASSERT_LE(position - previous, (afterSec - previousBeforeSec) * kBytesPerSec * 1.1 + 4)
            << "leapt";
        if (startHeard < 0.0 && heardFrames >= windowStartFrames) {
            startHeard = heardFrames;
            startPosition = position;
        }
        if (endHeard < 0.0 && heardFrames >= windowEndFrames) {
            endHeard = heardFrames;
            endPosition = position;
        }
        previous = position;
        previousBeforeSec = beforeSec;
        channel->isPlaying(&playing);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(playing) << "did not end";
    ASSERT_GE(startHeard, 0.0) << "never heard half a second";
    ASSERT_GE(endHeard, 0.0) << "never heard 3.5 s";
    // The clock sits a few ms under the reports and catches up with a burst
    // of a starved output at most 10 % faster than nominal, so over 3 s its
    // distance to them can change by tens of ms: 5 %. A clock at a wrong rate
    // (48 kHz taken for 44.1 kHz is 8.8 %) is off by more.
    const double ratio = double(endPosition - startPosition) / 4.0 / (endHeard - startHeard);
    EXPECT_NEAR(ratio, 1.0, 0.05);

    // After the end, the position runs up to the length at the nominal rate
    // and stays there.
    uint32_t position = 0;
    const double endDeadline = NowSec() + 30.0;
    while (position < length && NowSec() < endDeadline) {
        system->update();
        channel->getPosition(&position, audio::TIMEUNIT_PCMBYTES);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(position, length);
    for (int i = 0; i < 10; ++i) {
        system->update();
        channel->getPosition(&position, audio::TIMEUNIT_PCMBYTES);
    }
    EXPECT_EQ(position, length);

    EXPECT_EQ(sound->release(), audio::RESULT_OK);
    EXPECT_EQ(system->close(), audio::RESULT_OK);
    EXPECT_EQ(system->release(), audio::RESULT_OK);
}

TEST(AudioStream, ClockRunsAtRealRateAndEndsAtLengthOnNullOutput) {
    CheckClockOverWholeStream(false);
}

TEST(AudioStream, ClockRunsAtRealRateAndEndsAtLengthOnSilentOutput) {
    CheckClockOverWholeStream(true);
}

// A seek lands on the exact frame: decoding from there gives the very samples
// that decoding from the start gives at that frame, also past a resampler.
TEST(Mp3Decoder, SeekGivesTheSamplesOfAStraightDecode) {
    for (const char* file : {"stereo44.mp3", "mono22.mp3", "stereo48.mp3"}) {
        SCOPED_TRACE(file);
        audio::Mp3Decoder decoder;
        ASSERT_EQ(decoder.Open(Fixture(file).c_str()), audio::RESULT_OK);
        std::vector<int16_t> whole(size_t(decoder.LengthFrames()) * 2);
        ASSERT_EQ(decoder.Read(whole.data(), decoder.LengthFrames()), decoder.LengthFrames());

        // Odd frames, inside an mp3 frame, backwards and forwards.
        for (uint32_t frame : {40000u, 1u, 12345u, decoder.LengthFrames() - 100}) {
            SCOPED_TRACE(frame);
            ASSERT_EQ(decoder.Seek(frame), audio::RESULT_OK);
            EXPECT_EQ(decoder.FramesRead(), frame);
            std::vector<int16_t> piece(2 * 2000);
            const size_t got = decoder.Read(piece.data(), 2000);
            ASSERT_EQ(got, std::min<size_t>(2000, decoder.LengthFrames() - frame));
            // The resampled files may differ by a rounding step where the
            // resampler's phase restarts; the plain one is bit-exact.
            const int tolerance = std::string(file) == "stereo44.mp3" ? 0 : 64;
            int worst = 0;
            for (size_t i = 0; i < got * 2; ++i) {
                worst = std::max(worst, std::abs(piece[i] - whole[frame * 2 + i]));
            }
            EXPECT_LE(worst, tolerance);
        }
    }
}

// Polls as the frame loop does for the given time; returns the last position
// in frames and fails on any step backwards.
uint32_t PollFrames(audio::System* system, audio::Channel* channel, double seconds,
                    uint32_t* previous) {
    const double end = NowSec() + seconds;
    uint32_t position = *previous;
    do {
        system->update();
        EXPECT_EQ(channel->getPosition(&position, audio::TIMEUNIT_PCM), audio::RESULT_OK);
        EXPECT_GE(position, *previous) << "went backwards";
        *previous = position;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (NowSec() < end);
    return position;
}

// Polls as the frame loop does until the output reports the given frame
// heard (or a minute, a bound for a hang); returns what it reports.
double PollUntilHeard(audio::System* system, audio::Channel* channel, double frames,
                      uint32_t* previous) {
    const double deadline = NowSec() + 60.0;
    double heard = 0.0;
    do {
        PollFrames(system, channel, 0.01, previous);
        channel->getDevicePosition(&heard);
    } while (heard < frames && NowSec() < deadline);
    return heard;
}

// The main thread stalls (a long reload) far longer than the queue lasts; the
// audio system's own thread keeps the output fed. During the stall the main
// thread calls nothing that could feed it: update() and the clock wait, and
// only the output's report is read, until it has heard three times what the
// queue holds. Bounded by a deadline for a hang, not a speed: a loaded
// machine slows the output's mixing as well, and then the wait is longer.
// After the stall the clock follows what was heard, within its slew limit.
TEST(AudioStream, KeepsPlayingWhileTheMainThreadStalls) {
    audio::System* system = MakeSystem(false);
    audio::Sound* sound = nullptr;
    ASSERT_EQ(system->createStream(Fixture("stereo44.mp3").c_str(), 0, nullptr, &sound),
              audio::RESULT_OK);
    audio::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(-1, sound, false, &channel), audio::RESULT_OK);
    uint32_t beforeStall = 0;
    PollFrames(system, channel, 0.3, &beforeStall);
    const double beforeSec = NowSec();
    double heardBefore = 0.0;
    channel->getDevicePosition(&heardBefore);

    // Six buffers of 4096 frames: what was queued when the stall began.
    const double queued = 6 * 4096;
    double heard = heardBefore;
    const double deadline = NowSec() + 60.0;
    while (heard < heardBefore + 3.0 * queued && NowSec() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_EQ(channel->getDevicePosition(&heard), audio::RESULT_OK);
    }
    ASSERT_GE(heard, heardBefore + 3.0 * queued) << "the output ran dry during the stall";
    EXPECT_FALSE(audio::OutputDryForTest(system));

    uint32_t afterStall = 0;
    ASSERT_EQ(channel->getPosition(&afterStall, audio::TIMEUNIT_PCM), audio::RESULT_OK);
    const double elapsedFrames = (NowSec() - beforeSec) * kRate;
    double heardAfter = 0.0;
    channel->getDevicePosition(&heardAfter);
    EXPECT_LE(afterStall, heardAfter + 0.002 * kRate + 1.0) << "ahead of what was heard";
    EXPECT_LE(double(afterStall - beforeStall), elapsedFrames * 1.1 + 1.0) << "leapt";
    EXPECT_GE(double(afterStall - beforeStall), 0.7 * (heard - heardBefore))
        << "the clock does not follow what was heard";
    EXPECT_EQ(system->update(), audio::RESULT_OK);
    EXPECT_EQ(system->release(), audio::RESULT_OK);
}

// A machine so starved that the feeder itself comes too late (held still
// here through the test hook): the source runs dry and stops, the clock waits
// with it, and once the feeder runs again the source is restarted and the
// clock follows what is heard from there, without jumping by the time lost.
TEST(AudioStream, RestartsAfterAnUnderrunWithoutTheClockJumping) {
    audio::System* system = MakeSystem(false);
    audio::Sound* sound = nullptr;
    ASSERT_EQ(system->createStream(Fixture("stereo44.mp3").c_str(), 0, nullptr, &sound),
              audio::RESULT_OK);
    audio::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(-1, sound, false, &channel), audio::RESULT_OK);
    uint32_t last = 0;
    PollFrames(system, channel, 0.3, &last);

    ASSERT_TRUE(audio::HoldFeederForTest(system, true));
    double deadline = NowSec() + 60.0;
    while (!audio::OutputDryForTest(system) && NowSec() < deadline) {
        PollFrames(system, channel, 0.01, &last);
    }
    ASSERT_TRUE(audio::OutputDryForTest(system)) << "the output never ran dry";
    double heardDry = 0.0;
    channel->getDevicePosition(&heardDry);
    // Dry for a while: the report and the clock stand still.
    PollFrames(system, channel, 0.3, &last);
    double heard = 0.0;
    channel->getDevicePosition(&heard);
    EXPECT_EQ(heard, heardDry);
    const uint32_t dry = last;
    EXPECT_LE(dry, heardDry + 0.002 * kRate + 1.0) << "ran on while nothing was heard";

    ASSERT_TRUE(audio::HoldFeederForTest(system, false));
    deadline = NowSec() + 60.0;
    // The clock's slew limit, between two reads: at most 10 % faster than
    // the time from before the one to after the other.
    double previousBeforeSec = NowSec();
    uint32_t previous = dry;
    while (heard < heardDry + 0.5 * kRate && NowSec() < deadline) {
        const double beforeSec = NowSec();
        const uint32_t position = PollFrames(system, channel, 0.01, &last);
        const double afterSec = NowSec();
        channel->getDevicePosition(&heard);
        ASSERT_LE(position, heard + 0.002 * kRate + 1.0) << "ahead of what was heard";
        ASSERT_LE(double(position - previous), (afterSec - previousBeforeSec) * kRate * 1.1 + 1.0)
            << "leapt";
        previous = position;
        previousBeforeSec = beforeSec;
    }
    ASSERT_GE(heard, heardDry + 0.5 * kRate) << "the output did not restart";
    EXPECT_FALSE(audio::OutputDryForTest(system));
    EXPECT_GE(double(last - dry), 0.7 * (heard - heardDry));
    bool playing = false;
    channel->isPlaying(&playing);
    EXPECT_TRUE(playing);
    EXPECT_EQ(system->release(), audio::RESULT_OK);
}

// Seek backwards and forwards while playing and while paused: the position is
// the sought frame at once, then follows what the output hears of the new
// place; pause holds it exactly.
void CheckSeekAndPause(bool silent) {
    audio::System* system = MakeSystem(silent);
    audio::Sound* sound = nullptr;
    ASSERT_EQ(system->createStream(Fixture("stereo44.mp3").c_str(), 0, nullptr, &sound),
              audio::RESULT_OK);
    audio::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(-1, sound, false, &channel), audio::RESULT_OK);
    uint32_t last = 0;
    PollFrames(system, channel, 0.4, &last);

    // The clock follows what the output hears of the new place. How soon the
    // output starts on it is clockbench's figure (about 19 ms to the mix): a
    // wall-clock bound here would measure how busy the machine is.
    for (uint32_t target : {150000u, 30000u}) {
        SCOPED_TRACE(target);
        const double seekSec = NowSec();
        ASSERT_EQ(channel->setPosition(target, audio::TIMEUNIT_PCM), audio::RESULT_OK);
        uint32_t position = 0;
        channel->getPosition(&position, audio::TIMEUNIT_PCM);
        EXPECT_EQ(position, target) << "did not jump to the frame at once";
        // From here it may only go forwards again.
        last = position;
        const double heard = PollUntilHeard(system, channel, target + 0.3 * kRate, &last);
        const uint32_t after = last;
        const double elapsed = (NowSec() - seekSec) * kRate;
        EXPECT_LE(double(after - target), elapsed + 0.002 * kRate);
        EXPECT_GE(heard, target + 0.3 * kRate) << "the new place was never heard";
        EXPECT_GE(double(after - target), 0.7 * (heard - target))
            << "the clock does not follow what is heard";
    }

    // Pause holds the position exactly, however long; resume runs on from it.
    ASSERT_EQ(channel->setPaused(true), audio::RESULT_OK);
    uint32_t held = 0;
    channel->getPosition(&held, audio::TIMEUNIT_PCM);
    uint32_t whilePaused = held;
    PollFrames(system, channel, 0.3, &whilePaused);
    EXPECT_EQ(whilePaused, held);

    // A seek while paused moves the held position and stays paused.
    ASSERT_EQ(channel->setPosition(90000, audio::TIMEUNIT_PCM), audio::RESULT_OK);
    uint32_t moved = 90000;
    PollFrames(system, channel, 0.2, &moved);
    EXPECT_EQ(moved, 90000u);

    ASSERT_EQ(channel->setPaused(false), audio::RESULT_OK);
    const double resumeSec = NowSec();
    uint32_t resumed = 90000;
    const double heard = PollUntilHeard(system, channel, 90000 + 0.3 * kRate, &resumed);
    const double elapsed = (NowSec() - resumeSec) * kRate;
    EXPECT_GE(double(resumed - 90000), 0.7 * (heard - 90000));
    EXPECT_LE(double(resumed - 90000), elapsed + 0.002 * kRate);

    // Out of range and unknown units are refused and change nothing.
    uint32_t length = 0;
    sound->getLength(&length, audio::TIMEUNIT_PCM);
    EXPECT_EQ(channel->setPosition(length, audio::TIMEUNIT_PCM), audio::RESULT_ERR_INVALID_PARAM);
    EXPECT_EQ(channel->setPosition(0, 99), audio::RESULT_ERR_INVALID_PARAM);
    // Milliseconds and bytes name the same frames.
    ASSERT_EQ(channel->setPosition(1000, audio::TIMEUNIT_MS), audio::RESULT_OK);
    uint32_t position = 0;
    channel->getPosition(&position, audio::TIMEUNIT_PCM);
    EXPECT_EQ(position, 44100u);
    ASSERT_EQ(channel->setPosition(4 * 22050 + 3, audio::TIMEUNIT_PCMBYTES), audio::RESULT_OK);
    channel->getPosition(&position, audio::TIMEUNIT_PCM);
    EXPECT_EQ(position, 22050u);
    EXPECT_EQ(system->release(), audio::RESULT_OK);
}

TEST(AudioStream, SeekJumpsAndPauseHoldsOnNullOutput) {
    CheckSeekAndPause(false);
}

TEST(AudioStream, SeekJumpsAndPauseHoldsOnSilentOutput) {
    CheckSeekAndPause(true);
}

// Without any usable device, init still succeeds and says so in one line.
// Runs in a fresh process: OpenAL reads ALSOFT_DRIVERS once, at its first call.
TEST(AudioStreamDeathTest, FallsBackToSilentOutputWhenNoDeviceOpens) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("ALSOFT_DRIVERS", "no-such-backend", 1);
            unsetenv("ALSOFT_LOGLEVEL");
            audio::System* system = nullptr;
            audio::System_Create(&system);
            const bool ok = system->init(1, audio::INIT_NORMAL, nullptr) == audio::RESULT_OK &&
                            system->isSilent();
            system->release();
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0),
        "^Audio: cannot open the audio device \"[^\"]+\"; playing in silence\n$");
}

} // namespace
