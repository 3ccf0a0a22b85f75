// The edit mode's timeline without GL: the grid's snapping, the picture's
// slow clock, the window's layout and the strip's mouse gestures.
#include "BeatGrid.h"
#include "EditLayout.h"
#include "PictureClock.h"
#include "StripMouse.h"
#include "TimelineStrip.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <gtest/gtest.h>

namespace {

TEST(BeatGrid, StepsFromBetweenBeatsLandOnTheGrid) {
    struct Case {
        double row;
        double nextBeat, previousBeat, nearestBeat, nextBar, previousBar;
    };
    const Case cases[] = {
        // Between beats: the neighbouring beats, not a beat's length away.
        {546.74, 552.0, 544.0, 544.0, 576.0, 544.0},
        // On a beat, and a hair either side of one (a row read back after a
        // seek lies up to a PCM frame above it): the beat counts as passed.
        {552.0, 560.0, 544.0, 552.0, 576.0, 544.0},
        {552.0005, 560.0, 544.0, 552.0, 576.0, 544.0},
        {551.9999, 560.0, 544.0, 552.0, 576.0, 544.0},
        // Half way rounds up; bar lines are beats too.
        {548.0, 552.0, 544.0, 552.0, 576.0, 544.0},
        {576.0, 584.0, 568.0, 576.0, 608.0, 544.0},
        // Row 0: nothing before it but negative rows, which the seek clamps.
        {0.0, 8.0, -8.0, 0.0, 32.0, -32.0},
        {3.0, 8.0, 0.0, 0.0, 32.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_DOUBLE_EQ(NextBeat(c.row), c.nextBeat);
        EXPECT_DOUBLE_EQ(PreviousBeat(c.row), c.previousBeat);
        EXPECT_DOUBLE_EQ(NearestBeat(c.row), c.nearestBeat);
        EXPECT_DOUBLE_EQ(NextBar(c.row), c.nextBar);
        EXPECT_DOUBLE_EQ(PreviousBar(c.row), c.previousBar);
    }
    // Steps keep going: four beats from 546.74 reach 576, the next bar.
    double row = 546.74;
    for (int i = 0; i < 4; ++i) {
        row = NextBeat(row);
    }
    EXPECT_DOUBLE_EQ(row, 576.0);
}

TEST(BeatGrid, SectionAroundARowIsBetweenItsMarkers) {
    const std::vector<double> markers = {512.0, 0.0, 1280.0, 768.0};
    const struct {
        double row, start, end;
    } cases[] = {{0.0, 0.0, 512.0},
                 {511.9, 0.0, 512.0},
                 {512.0, 512.0, 768.0},
                 {900.0, 768.0, 1280.0},
                 {2000.0, 1280.0, 3061.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        const RowRange range = SectionAround(markers, c.row, 3061.0);
        EXPECT_EQ(range.start, c.start);
        EXPECT_EQ(range.end, c.end);
    }
    const RowRange none = SectionAround({}, 100.0, 3061.0);
    EXPECT_EQ(none.start, 0.0);
    EXPECT_EQ(none.end, 3061.0);
}

TEST(PictureClock, RunsAtItsSpeedFromEveryAnchor) {
    PictureClock clock;
    clock.Set(100.0, 10.0);
    EXPECT_DOUBLE_EQ(clock.Row(11.0), 100.0 + 23.2);
    clock.SetSpeed(0.5, 11.0);
    EXPECT_DOUBLE_EQ(clock.Row(13.0), 123.2 + 23.2);
    // Paused, it holds; resumed, it runs on from the same row.
    clock.SetRunning(false, 13.0);
    EXPECT_DOUBLE_EQ(clock.Row(20.0), 146.4);
    clock.SetRunning(true, 20.0);
    EXPECT_DOUBLE_EQ(clock.Row(21.0), 146.4 + 11.6);
    // Clamped to 1/8 .. 1.
    clock.SetSpeed(0.01, 21.0);
    EXPECT_DOUBLE_EQ(clock.Speed(), 0.125);
    clock.SetSpeed(4.0, 21.0);
    EXPECT_DOUBLE_EQ(clock.Speed(), 1.0);

    double speed = 1.0;
    const char* const slower[] = {"1/2", "1/4", "1/8", "1/8"};
    for (const char* name : slower) {
        speed = SlowerSpeed(speed);
        EXPECT_EQ(SpeedName(speed), name);
    }
    const char* const faster[] = {"1/4", "1/2", "1", "1"};
    for (const char* name : faster) {
        speed = FasterSpeed(speed);
        EXPECT_EQ(SpeedName(speed), name);
    }
}

TEST(EditLayout, StripAtTheBottomAndThePictureAboveIt) {
    struct Case {
        int width, height;
        PixelBox strip, picture;
    };
    const Case cases[] = {
        // 720p: a 56-pixel strip; the 16:9 picture is as high as what is left.
        {1280, 720, {0, 664, 1280, 56}, {(1280 - 664 * 16 / 9) / 2, 0, 664 * 16 / 9, 664}},
        // A tall window: the picture as wide as the window, centred above.
        {800, 600, {0, 554, 800, 46}, {0, (554 - 450) / 2, 800, 450}},
        // A small one still has its 40 pixels.
        {320, 240, {0, 200, 320, 40}, {0, (200 - 180) / 2, 320, 180}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const EditLayout layout = LayOutEditWindow(c.width, c.height, true);
        EXPECT_EQ(layout.strip.x, c.strip.x);
        EXPECT_EQ(layout.strip.y, c.strip.y);
        EXPECT_EQ(layout.strip.width, c.strip.width);
        EXPECT_EQ(layout.strip.height, c.strip.height);
        EXPECT_EQ(layout.picture.x, c.picture.x);
        EXPECT_EQ(layout.picture.y, c.picture.y);
        EXPECT_EQ(layout.picture.width, c.picture.width);
        EXPECT_EQ(layout.picture.height, c.picture.height);
        // Nothing of the picture under the strip.
        EXPECT_LE(layout.picture.y + layout.picture.height, layout.strip.y);
    }
    // Hidden: no strip, the whole window for the renderer to letterbox.
    const EditLayout hidden = LayOutEditWindow(800, 600, false);
    EXPECT_EQ(hidden.strip.height, 0);
    EXPECT_EQ(hidden.picture.width, 800);
    EXPECT_EQ(hidden.picture.height, 600);
    const tzm::cRenderer::cViewport gl = ToGlViewport({10, 20, 100, 50}, 600);
    EXPECT_EQ(gl.y, 600 - 70);
}

TEST(TimelineStrip, RowsMapLinearlyAcrossAnyWidth) {
    for (int width : {640, 1280, 1921}) {
        EXPECT_DOUBLE_EQ(RowAtStripX(0.0, width), 0.0);
        EXPECT_DOUBLE_EQ(RowAtStripX(width, width), 3061.0);
        EXPECT_DOUBLE_EQ(RowAtStripX(width / 2.0, width), 1530.5);
        EXPECT_DOUBLE_EQ(RowAtStripX(StripXAtRow(777.25, width), width), 777.25);
        // Off the ends: clamped.
        EXPECT_DOUBLE_EQ(RowAtStripX(-5.0, width), 0.0);
        EXPECT_DOUBLE_EQ(RowAtStripX(width + 5.0, width), 3061.0);
    }
}

TEST(StripMouse, GesturesBecomeTransportActions) {
    const PixelBox strip = {0, 664, 1280, 56};
    StripMouse mouse;
    // A click: the nearest beat; with Shift the exact row.
    EXPECT_EQ(mouse.Press(strip, 640.0, 700.0, 0).kind, StripAction::NONE);
    StripAction action = mouse.Release(641.0, 700.0);
    EXPECT_EQ(action.kind, StripAction::SEEK);
    EXPECT_FALSE(action.exact);
    EXPECT_DOUBLE_EQ(action.row, 1528.0);
    mouse.Press(strip, 640.0, 700.0, GLFW_MOD_SHIFT);
    action = mouse.Release(640.0, 700.0);
    EXPECT_TRUE(action.exact);
    EXPECT_DOUBLE_EQ(action.row, 1530.5);

    // Outside the strip nothing starts, and a release then does nothing.
    EXPECT_EQ(mouse.Press(strip, 640.0, 300.0, 0).kind, StripAction::NONE);
    EXPECT_FALSE(mouse.Busy());
    EXPECT_EQ(mouse.Release(640.0, 300.0).kind, StripAction::NONE);

    // A drag scrubs at exact rows, following the pointer off the strip.
    mouse.Press(strip, 100.0, 700.0, 0);
    EXPECT_EQ(mouse.Move(101.0, 700.0).kind, StripAction::NONE); // a shaky click
    EXPECT_EQ(mouse.Move(110.0, 700.0).kind, StripAction::SCRUB_BEGIN);
    action = mouse.Move(200.0, 100.0);
    EXPECT_EQ(action.kind, StripAction::SCRUB);
    EXPECT_DOUBLE_EQ(action.row, RowAtStripX(200.0, 1280));
    action = mouse.Release(300.0, 100.0);
    EXPECT_EQ(action.kind, StripAction::SCRUB_END);
    EXPECT_DOUBLE_EQ(action.row, RowAtStripX(300.0, 1280));

    // Ctrl+drag: a range on beats, either way round.
    action = mouse.Press(strip, 640.0, 700.0, GLFW_MOD_CONTROL);
    EXPECT_EQ(action.kind, StripAction::RANGE);
    action = mouse.Move(320.0, 700.0);
    EXPECT_EQ(action.kind, StripAction::RANGE);
    EXPECT_DOUBLE_EQ(action.row, NearestBeat(RowAtStripX(320.0, 1280)));
    EXPECT_DOUBLE_EQ(action.rangeEnd, 1528.0);
    action = mouse.Release(320.0, 700.0);
    EXPECT_EQ(action.kind, StripAction::RANGE_DONE);
    EXPECT_DOUBLE_EQ(action.rangeEnd, 1528.0);

    // The wheel over the strip: a beat a notch, away from the user is on.
    EXPECT_EQ(mouse.Scroll(strip, 5.0, 700.0, 1.0).kind, StripAction::BEAT_ON);
    EXPECT_EQ(mouse.Scroll(strip, 5.0, 700.0, -1.0).kind, StripAction::BEAT_BACK);
    EXPECT_EQ(mouse.Scroll(strip, 5.0, 10.0, 1.0).kind, StripAction::NONE);
}

} // namespace
