#include "FrameLoop.h"
#include "MusicClock.h"

#include "AudioStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

TEST(MusicClock, RowIsBytesOverByteRateTimesRowsPerSecond) {
    EXPECT_DOUBLE_EQ(RowFromPcmBytes(0), 0.0);
    EXPECT_DOUBLE_EQ(RowFromPcmBytes(176400), 23.2);
    // The position is unsigned: the top bit is a large position, not a negative one.
    EXPECT_GT(RowFromPcmBytes(0x80000000u), 0.0);
}

TEST(MusicClock, RowsBecomeTheFramesThatReadBackAsThem) {
    EXPECT_EQ(PcmFrameFromRow(0.0), 0u);
    EXPECT_EQ(PcmFrameFromRow(23.2), 44100u);
    EXPECT_EQ(PcmFrameFromRow(-8.0), 0u);
    EXPECT_EQ(PcmFrameFromRow(std::nan("")), 0u);
    EXPECT_EQ(PcmFrameFromRow(1e12), UINT32_MAX / 4u);
    // The first frame at or after the row: never below it (to the rounding
    // of a row computed from a frame), less than a frame above.
    const double frameRows = 23.2 / 44100.0;
    for (double row : {800.0, 8.0, 1664.0, 3060.5, 0.37, 546.74}) {
        const double back = RowFromPcmBytes(4 * PcmFrameFromRow(row));
        EXPECT_GE(back, row - 1e-9) << row;
        EXPECT_LT(back, row + frameRows) << row;
    }
    // A row read from a frame seeks back to that very frame.
    for (uint32_t frame : {1u, 44101u, 1234567u, 5000000u}) {
        EXPECT_EQ(PcmFrameFromRow(RowFromPcmBytes(4 * frame)), frame) << frame;
    }
}

namespace {

// A clock the test steps by hand: each turn reads the next position in bytes.
struct ScriptedRun {
    std::vector<uint32_t> positions;
    size_t next = 0;
    int quitAfterTurns = -1;
    int turns = 0;
    double endRow = kEndRow;
    std::vector<double> drawnRows;

    FrameLoopResult Run() {
        FrameLoopHooks hooks;
        hooks.keepRunning = [this] { return quitAfterTurns < 0 || turns++ < quitAfterTurns; };
        hooks.updateAudio = [] {};
        hooks.readRow = [this] {
            const uint32_t p = positions[next < positions.size() ? next : positions.size() - 1];
            ++next;
            return RowFromPcmBytes(p);
        };
        hooks.readTime = [] { return 0.0; };
        hooks.drawFrame = [this](double row, double) { drawnRows.push_back(row); };
        hooks.wait = [this] {
            // A run that never ends on its own is stopped by Escape.
            if (next > positions.size() + 10 && quitAfterTurns < 0) {
                quitAfterTurns = turns;
            }
        };
        hooks.endRow = endRow;
        return RunFrameLoop(hooks);
    }
};

uint32_t BytesAtRow(double row) {
    return static_cast<uint32_t>(row / 23.2 * 44100.0) * 4u;
}

} // namespace

TEST(FrameLoop, DrawsOnlyWhenRowMovesAndEndsAfterFirstFrameAtRow3061) {
    ScriptedRun run;
    // Position 0 first: equal to the initial previous row, so nothing is drawn.
    run.positions = {0,
                     0,
                     BytesAtRow(1.0),
                     BytesAtRow(1.0),
                     BytesAtRow(3060.0),
                     BytesAtRow(3061.5),
                     BytesAtRow(3070.0)};
    const FrameLoopResult result = run.Run();
    ASSERT_EQ(run.drawnRows.size(), 3u);
    EXPECT_GT(run.drawnRows.front(), 0.0);
    EXPECT_GE(run.drawnRows.back(), kEndRow) << "the frame at 3061 or later is still drawn";
    EXPECT_EQ(result.waitingTurns, 3);
    EXPECT_EQ(run.next, 6u) << "the loop ends on the turn after, before reading the clock";
}

TEST(FrameLoop, EscapeEndsOnAWaitingTurn) {
    ScriptedRun escape;
    escape.positions = {0};
    escape.quitAfterTurns = 5;
    const FrameLoopResult waited = escape.Run();
    EXPECT_EQ(waited.drawnFrames, 0);
    EXPECT_EQ(waited.waitingTurns, 5);
}

// Music shorter than the demo (under 131.94 s): its row stops at its length
// for good. The loop ends after the frame at that row, as it does at 3061,
// instead of waiting for Escape.
TEST(FrameLoop, ShortMusicEndsAfterTheFrameAtItsLastRow) {
    const double musicEnd = RowFromPcmBytes(BytesAtRow(23.2));
    struct Case {
        const char* what;
        std::vector<uint32_t> positions;
        long drawn;
    };
    const Case cases[] = {
        {"rows up to the end", {BytesAtRow(10.0), BytesAtRow(20.0), BytesAtRow(23.2)}, 3},
        {"waits before the end",
         {0, BytesAtRow(10.0), BytesAtRow(10.0), BytesAtRow(23.2), BytesAtRow(23.2)},
         2},
        {"jumps to the end at once", {BytesAtRow(23.2)}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedRun run;
        run.positions = c.positions;
        run.endRow = musicEnd;
        const FrameLoopResult result = run.Run();
        EXPECT_EQ(result.drawnFrames, c.drawn);
        ASSERT_FALSE(run.drawnRows.empty());
        EXPECT_EQ(run.drawnRows.back(), musicEnd) << "the music's last row is still drawn";
        EXPECT_EQ(run.quitAfterTurns, -1) << "waited for Escape";
    }

    // Without that end, a row that stops short of 3061 is left only by Escape.
    ScriptedRun stuck;
    stuck.positions = {BytesAtRow(10.0), BytesAtRow(2000.0)};
    const FrameLoopResult stopped = stuck.Run();
    EXPECT_EQ(stopped.drawnFrames, 2);
    EXPECT_NE(stuck.quitAfterTurns, -1);
}

#ifdef TZM_AUDIO_FIXTURES
// The same end through the real audio path: a 1.5 s mp3 played on OpenAL's
// null output, the loop wired as the demo wires it.
TEST(FrameLoop, EndsWhenRealShortMusicHasPlayedOnNullOutput) {
    setenv("ALSOFT_DRIVERS", "null", 1);
    audio::System* system = nullptr;
    ASSERT_EQ(audio::System_Create(&system), audio::RESULT_OK);
    ASSERT_EQ(system->init(1, audio::INIT_NORMAL, nullptr), audio::RESULT_OK);
    audio::Sound* sound = nullptr;
    const std::string path = std::string(TZM_AUDIO_FIXTURES) + "/stereo48.mp3";
    ASSERT_EQ(system->createStream(path.c_str(), audio::MODE_CREATESTREAM, nullptr, &sound),
              audio::RESULT_OK);
    uint32_t lengthBytes = 0;
    ASSERT_EQ(sound->getLength(&lengthBytes, audio::TIMEUNIT_PCMBYTES), audio::RESULT_OK);
    audio::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(-1, sound, false, &channel), audio::RESULT_OK);

    // Escape after 20 s, so that a regression fails instead of hanging.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    FrameLoopHooks hooks;
    hooks.keepRunning = [giveUp] { return std::chrono::steady_clock::now() < giveUp; };
    hooks.updateAudio = [system] { system->update(); };
    hooks.readRow = [channel] { return fmod_get_row(channel); };
    hooks.readTime = [] { return 0.0; };
    std::vector<double> drawnRows;
    hooks.drawFrame = [&drawnRows](double row, double) { drawnRows.push_back(row); };
    hooks.wait = [] { std::this_thread::sleep_for(std::chrono::microseconds(500)); };
    hooks.endRow = std::min(kEndRow, MusicEndRow(sound));
    ASSERT_EQ(hooks.endRow, RowFromPcmBytes(lengthBytes));
    RunFrameLoop(hooks);

    EXPECT_LT(std::chrono::steady_clock::now(), giveUp) << "the loop waited for Escape";
    ASSERT_FALSE(drawnRows.empty());
    EXPECT_EQ(drawnRows.back(), RowFromPcmBytes(lengthBytes)) << "its last row was not drawn";
    EXPECT_GT(drawnRows.size(), 10u);
    EXPECT_EQ(sound->release(), audio::RESULT_OK);
    EXPECT_EQ(system->release(), audio::RESULT_OK);
}
#endif
