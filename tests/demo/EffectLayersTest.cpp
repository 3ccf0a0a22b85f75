// The renderer's effects as layers over the finished frame, in the window and
// in a capture's own framebuffer with its multisampled mesh pass: each keyed
// effect changes the frame of the real run folder as it should, and drawn
// at 0 it is not drawn at all.
#include "GL.h"
#include "Player.h"
#include "Session.h"
#include "track.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace {

// 16:9, scale factor 1/4 of the canvas.
const int kWidth = 320;
const int kHeight = 180;

struct TrackValue {
    DemoTrack track;
    float value;
};

// A tunnel, the letters and the hat: edges and colours all over the frame.
const std::vector<TrackValue> kScene = {
    {TRACK_TUNNEL_MOVE, 5.3f},    {TRACK_TUNNEL_VARIATION, 0.0f},
    {TRACK_TUNNEL_TEXTURE, 1.0f}, {TRACK_HAT_VISIBLE, 1.0f},
    {TRACK_HAT_Y, 0.4f},          {TRACK_HAT_Z, -3.5f},
    {TRACK_KOV_VISIBLE, 1.0f},    {TRACK_KOV_K_Y, 30.0f},
    {TRACK_KOV_V_X, -20.0f},      {TRACK_OVERLAY_INDEX, -1.0f},
};

struct Frame {
    std::vector<uint8_t> rgb; // rows from the bottom, as GL reads them

    int At(int x, int y, int channel) const { return rgb[(size_t(y) * kWidth + x) * 3 + channel]; }
};

class EffectLayersTest : public testing::TestWithParam<SessionWindow> {
  protected:
    void SetUp() override {
        ASSERT_EQ(chdir(RUN_FOLDER), 0) << RUN_FOLDER;
        SessionOptions options;
        options.program = "EffectLayersTest";
        options.window = GetParam();
        options.width = kWidth;
        options.height = kHeight;
        options.music = false;
        options.samples = 4;
        ASSERT_EQ(mSession.Open(options), 0);
        for (int i = 0; i < TRACK_COUNT; ++i) {
            mTracks[i].name = const_cast<char*>(kTrackNames[i]);
            mTracks[i].keys = &mKeys[i];
            mTracks[i].num_keys = 1;
        }
    }

    void TearDown() override { mSession.Close(); }

    Frame Draw(const std::vector<TrackValue>& effects) {
        for (int i = 0; i < TRACK_COUNT; ++i) {
            mKeys[i] = {0, 0.0f, KEY_STEP};
            mSession.Resources().tracks[i] = &mTracks[i];
        }
        for (const std::vector<TrackValue>* values : {&kScene, &effects}) {
            for (const TrackValue& v : *values) {
                mKeys[v.track].value = v.value;
            }
        }
        // Every frame from the same ring phases.
        DemoPlayer player(mSession);
        player.Jump(10.0);
        player.Draw(10.0, 1.7);
        Frame frame;
        frame.rgb.resize(size_t(kWidth) * kHeight * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, frame.rgb.data());
        return frame;
    }

    DemoSession mSession;
    sync_track mTracks[TRACK_COUNT] = {};
    track_key mKeys[TRACK_COUNT] = {};
};

} // namespace

TEST_P(EffectLayersTest, EffectsAtZeroDrawNothing) {
    const Frame plain = Draw({});
    const Frame zero = Draw({{TRACK_FX_SPLIT, 0.0f},
                             {TRACK_FX_BLUR, 0.0f},
                             {TRACK_FX_BLUR_ZOOM, 0.3f},
                             {TRACK_FX_DISTORT, -1.0f}});
    EXPECT_TRUE(plain.rgb == zero.rgb);
}

// 24 canvas pixels are 6 window pixels: red 3 to the left, blue 3 to the
// right, green in place.
TEST_P(EffectLayersTest, SplitMovesRedLeftAndBlueRight) {
    const Frame plain = Draw({});
    const Frame split = Draw({{TRACK_FX_SPLIT, 24.0f}});
    int worst = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 3; x + 3 < kWidth; ++x) {
            worst = std::max(worst, std::abs(split.At(x, y, 0) - plain.At(x + 3, y, 0)));
            worst = std::max(worst, std::abs(split.At(x, y, 1) - plain.At(x, y, 1)));
            worst = std::max(worst, std::abs(split.At(x, y, 2) - plain.At(x - 3, y, 2)));
        }
    }
    EXPECT_LE(worst, 1);
    EXPECT_FALSE(split.rgb == plain.rgb);
}

// Without zoom every pass of the blur lays the picture over itself the right
// way up: at strength s the frame gains s (1 + s) / 2 of itself, at every
// pixel. A layer upside down anywhere would bring the top's colours to the
// bottom.
TEST_P(EffectLayersTest, BlurWithoutZoomBrightensEveryPixelInPlace) {
    const Frame plain = Draw({});
    const Frame blurred = Draw({{TRACK_FX_BLUR, 0.5f}});
    const double gain = 1.0 + 0.5 * 1.5 / 2.0;
    int worst = 0;
    for (size_t i = 0; i < plain.rgb.size(); ++i) {
        const int expected = std::min(255, static_cast<int>(plain.rgb[i] * gain + 0.5));
        worst = std::max(worst, std::abs(blurred.rgb[i] - expected));
    }
    EXPECT_LE(worst, 4);

    // A zoom spreads the middle outward: the picture changes, and only gains light.
    const Frame zoomed = Draw({{TRACK_FX_BLUR, 0.5f}, {TRACK_FX_BLUR_ZOOM, 0.1f}});
    size_t darker = 0;
    for (size_t i = 0; i < plain.rgb.size(); ++i) {
        darker += zoomed.rgb[i] + 1 < plain.rgb[i];
    }
    EXPECT_EQ(darker, 0u);
    EXPECT_FALSE(zoomed.rgb == blurred.rgb);
}

// The distortion moves whole rows sideways: each row matches the plain row
// at some shift, and a good part of the rows are shifted.
TEST_P(EffectLayersTest, DistortMovesRowsSideways) {
    const Frame plain = Draw({});
    const Frame distorted = Draw({{TRACK_FX_DISTORT, 1.0f}});
    int shiftedRows = 0;
    for (int y = 0; y < kHeight; ++y) {
        int bestShift = 0;
        double bestError = 1e9;
        for (int shift = -16; shift <= 16; ++shift) {
            double error = 0.0;
            for (int x = 20; x < kWidth - 20; ++x) {
                for (int c = 0; c < 3; ++c) {
                    error += std::abs(distorted.At(x, y, c) - plain.At(x - shift, y, c));
                }
            }
            if (error < bestError) {
                bestError = error;
                bestShift = shift;
            }
        }
        // Shifts by fractions of a pixel blend neighbours; a row from
        // elsewhere would differ by far more.
        EXPECT_LT(bestError / ((kWidth - 40) * 3), 12.0) << "row " << y;
        shiftedRows += bestShift != 0;
    }
    EXPECT_GT(shiftedRows, kHeight / 4);
}

INSTANTIATE_TEST_SUITE_P(WindowAndCapture, EffectLayersTest,
                         testing::Values(SESSION_WINDOWED, SESSION_HIDDEN),
                         [](const testing::TestParamInfo<SessionWindow>& param) {
                             return param.param == SESSION_HIDDEN ? "Capture" : "Window";
                         });
