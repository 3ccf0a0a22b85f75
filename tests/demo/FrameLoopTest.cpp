#include "FrameLoop.h"
#include "MusicClock.h"

#include <gtest/gtest.h>

#include <cmath>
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
    for (double row : {800.0, 8.0, 1664.0, 3060.5, 0.37}) {
        EXPECT_NEAR(RowFromPcmBytes(4 * PcmFrameFromRow(row)), row, 0.5 * 23.2 / 44100.0) << row;
    }
}

namespace {

// A clock the test steps by hand: each turn reads the next position in bytes.
struct ScriptedRun {
    std::vector<uint32_t> positions;
    size_t next = 0;
    int quitAfterTurns = -1;
    int turns = 0;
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
            // A position that stops short of the end must be left by Escape.
            if (next > positions.size() + 10 && quitAfterTurns < 0) {
                quitAfterTurns = turns;
            }
        };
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

TEST(FrameLoop, EscapeEndsOnAWaitingTurnAndShortMusicWaits) {
    ScriptedRun escape;
    escape.positions = {0};
    escape.quitAfterTurns = 5;
    const FrameLoopResult waited = escape.Run();
    EXPECT_EQ(waited.drawnFrames, 0);
    EXPECT_EQ(waited.waitingTurns, 5);

    // Music shorter than 131.94 s: the row stops growing and only the quit poll ends it.
    ScriptedRun shortMusic;
    shortMusic.positions = {BytesAtRow(10.0), BytesAtRow(2000.0)};
    const FrameLoopResult stopped = shortMusic.Run();
    EXPECT_EQ(stopped.drawnFrames, 2);
    EXPECT_GT(stopped.waitingTurns, 10);
    EXPECT_LT(stopped.lastRow, kEndRow);
}
