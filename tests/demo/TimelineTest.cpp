#include "DemoFolder.h"

#include "GL.h"
#include "GLTestWindow.h"
#include "Player.h"
#include "Renderer.h"
#include "Resources.h"
#include "Session.h"
#include "Singleton.h"
#include "Timeline.h"
#include "Tunnels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <unistd.h>

using testsupport::DemoFolder;
using tzm::cRenderer;

namespace {

// A 16:9 window, so the viewport covers it; scale factor 1/4 of the canvas.
const int kWidth = 320;
const int kHeight = 180;

class TimelineTest : public testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(chdir(mFolder.path().c_str()), 0); }

    // Loads the folder as the demo would, after the test has set its tracks:
    // the demo's session in a window of its own, without the music.
    void Load() {
        SessionOptions options;
        options.program = "TimelineTest";
        options.window = SESSION_WINDOWED;
        options.width = kWidth;
        options.height = kHeight;
        options.music = false;
        ASSERT_EQ(mSession.Open(options), 0);
        mPlayer.reset(new DemoPlayer(mSession));
    }

    void Unload() {
        mPlayer.reset();
        mSession.Close();
    }

    void TearDown() override { Unload(); }

    std::vector<uint8_t> Frame(double row = 10.0, double t = 1.0) {
        mPlayer->Draw(row, t);
        return ReadRGB();
    }

    // The back buffer as RGB, rows from the top of the window down.
    static std::vector<uint8_t> ReadRGB() {
        return testsupport::ReadBackBufferRGB(kWidth, kHeight);
    }

    static void ExpectPixel(const std::vector<uint8_t>& rgb, int x, int y, int r, int g, int b,
                            int tolerance = 3) {
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * kWidth + x) * 3];
        EXPECT_NEAR(p[0], r, tolerance) << "at " << x << "," << y;
        EXPECT_NEAR(p[1], g, tolerance) << "at " << x << "," << y;
        EXPECT_NEAR(p[2], b, tolerance) << "at " << x << "," << y;
    }

    DemoFolder mFolder;
    DemoSession mSession;
    DemoResources& mResources = mSession.Resources();
    std::unique_ptr<DemoPlayer> mPlayer;
};

} // namespace

TEST_F(TimelineTest, WithoutTrackFilesDrawsTunnelAndVignetteOnly) {
    Load();
    const std::vector<uint8_t> frame = Frame();
    // The 64 x 36 vignette at the top centre of the canvas, quartered.
    ExpectPixel(frame, kWidth / 2, 4, 255, 0, 255);
    const uint8_t* centre = &frame[(static_cast<size_t>(kHeight / 2) * kWidth + kWidth / 2) * 3];
    EXPECT_GT(centre[0] + centre[1] + centre[2], 30) << "the tunnel shows";
}

TEST_F(TimelineTest, BlackFadeCoversEverythingAndWhiteFadeLiesUnderTheVignette) {
    mFolder.SetTrack("fade:fg_black", 1.0f);
    mFolder.SetTrack("overlay:index", 13.0f);
    mFolder.SetTrack("overlay:colour", 1.0f);
    mFolder.SetTrack("overlay:alpha", 1.0f);
    Load();
    const std::vector<uint8_t> black = Frame();
    for (size_t i = 0; i < black.size(); ++i) {
        ASSERT_EQ(black[i], 0) << "byte " << i;
    }
    Unload();

    mFolder.RemoveTracks();
    mFolder.SetTrack("fade:bg_white", 1.0f);
    Load();
    const std::vector<uint8_t> white = Frame();
    ExpectPixel(white, kWidth / 2, kHeight / 2, 255, 255, 255);
    ExpectPixel(white, 10, kHeight - 10, 255, 255, 255);
    ExpectPixel(white, kWidth / 2, 4, 255, 0, 255);
}

TEST_F(TimelineTest, OverlayIndexPicksPageAndSepiaBackdrop) {
    struct Case {
        const char* what;
        float index;
        int r, g, b;
    };
    const Case cases[] = {
        // Blue at half alpha over the orange sepia page.
        {"12.9 is page 12 over sepia", 12.9f, 128, 64, 128},
        {"13 is the first greeting, no sepia", 13.0f, 0, 255, 0},
        {"-0.5 truncates to page 0", -0.5f, 255, 0, 0},
        {"-1 hides the overlay", -1.0f, 0, 0, 0},
        {"25 is past the table: nothing", 25.0f, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mFolder.RemoveTracks();
        mFolder.SetTrack("tunnel:texture", 3.0f);
        mFolder.SetTrack("overlay:index", c.index);
        mFolder.SetTrack("overlay:colour", 1.0f);
        mFolder.SetTrack("overlay:alpha", 1.0f);
        Load();
        ExpectPixel(Frame(), kWidth / 2, kHeight / 2, c.r, c.g, c.b, 4);
        Unload();
    }
}

TEST_F(TimelineTest, TunnelTextureOutsideTableDrawsNoTunnelAndLogoBlendsByAlpha) {
    mFolder.SetTrack("tunnel:texture", 3.0f);
    mFolder.SetTrack("kovimage:visible", 0.5f);
    Load();
    // The 320 x 180 white logo, centred, at half alpha over black.
    const std::vector<uint8_t> frame = Frame();
    ExpectPixel(frame, kWidth / 2, kHeight / 2, 128, 128, 128, 2);
    ExpectPixel(frame, 2, kHeight / 2, 0, 0, 0);
}

TEST_F(TimelineTest, WobbleBoxIsAlwaysTheRestShapeScaled) {
    mFolder.SetTrack("wobble:visible", 1.0f);
    mFolder.SetTrack("wobble:z", -2.0f);
    mFolder.SetTrack("wobble:param1", 3.0f);
    mFolder.SetTrack("wobble:param2", 5.0f);
    mFolder.SetTrackKeys("wobble:time", {{0, 0.0f, 1}, {100, 10.0f, 0}});
    Load();
    ASSERT_NE(mResources.box, nullptr);
    const size_t count = mResources.box->mBackupVertices.size();
    ASSERT_GT(count, 0u);
    for (double row : {10.0, 20.0, 35.0}) {
        Frame(row, row / 23.2);
        const float w = static_cast<float>(row / 10.0);
        for (size_t i = 0; i < count; ++i) {
            const tzm::cVector3 rest = mResources.box->mBackupVertices[i].mPosition;
            const double c1 = std::cos(static_cast<double>(rest.y * 5.0f + 7.0f * w));
            const double c2 = std::cos(static_cast<double>(rest.x * 3.0f + 5.0f * w));
            const float s = static_cast<float>(c2 * 0.65 + 2.0 + c1 * 0.65);
            const tzm::cVector3 moved = mResources.box->mVertices[i].mPosition;
            EXPECT_EQ(moved.x, rest.x * s) << "row " << row << " vertex " << i;
            EXPECT_EQ(moved.y, rest.y * s);
            EXPECT_EQ(moved.z, rest.z * s);
        }
    }
}

TEST(Tunnels, RingPhaseFollowsThePosition) {
    struct Case {
        float p;
        float next;
    };
    const Case cases[] = {
        {5.3f, -5.3f + 5.0f}, {5.0f, -1.0f}, {1.5f, -0.5f},   {1.0f, -1.0f},
        {0.0f, -0.0f},        {-4.0f, 4.0f}, {3.0e7f, -1.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NextTunnelMin(c.p), c.next) << "p = " << c.p;
    }
    EXPECT_TRUE(std::signbit(NextTunnelMin(0.0f)));
}

TEST_F(TimelineTest, EachTunnelKeepsItsOwnPhase) {
    Load();
    TunnelPhases phases;
    Tunnel1(phases, mResources.images[IMAGE_TUNNEL_FIRST], 5.3f);
    EXPECT_EQ(phases.tunnelMin[0], NextTunnelMin(5.3f));
    EXPECT_EQ(phases.tunnelMin[1], 0.0f);
    Tunnel3(phases, mResources.images[IMAGE_TUNNEL_FIRST], -4.0f);
    EXPECT_EQ(phases.tunnelMin[2], 4.0f);
    EXPECT_EQ(phases.tunnelMin[0], NextTunnelMin(5.3f));
    // An extreme position ends, and leaves a phase the next call can use.
    Tunnel2(phases, mResources.images[IMAGE_TUNNEL_FIRST], -3.0e7f);
    Tunnel2(phases, mResources.images[IMAGE_TUNNEL_FIRST], 1.0f);
    EXPECT_EQ(phases.tunnelMin[1], -1.0f);
}

// Steps each tunnel through two whole rings in small moves: no frame may
// differ from the one before by much more than the motion itself, as a ring
// that blinks out when it reaches the viewer would.
TEST_F(TimelineTest, RingsPassTheViewerWithoutABlink) {
    Load();
    void (*const tunnels[3])(TunnelPhases&, int, float) = {Tunnel1, Tunnel2, Tunnel3};
    for (int variant = 0; variant < 3; ++variant) {
        TunnelPhases phases;
        std::vector<uint8_t> previous;
        double largest = 0.0;
        for (int step = 0; step <= 40; ++step) {
            glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            tunnels[variant](phases, mResources.images[IMAGE_TUNNEL_FIRST], 5.0f + step * 0.05f);
            std::vector<uint8_t> rgb = ReadRGB();
            if (!previous.empty()) {
                double sum = 0.0;
                for (size_t i = 0; i < rgb.size(); ++i) {
                    sum += std::abs(rgb[i] - previous[i]);
                }
                largest = std::fmax(largest, sum / static_cast<double>(rgb.size()));
            }
            previous = std::move(rgb);
        }
        // Blinking rings made 33 to 137 here; gliding ones make 1 to 5.
        EXPECT_LT(largest, 12.0) << "tunnel variant " << variant;
    }
}

TEST_F(TimelineTest, FramesMoveThePlayersOwnTunnelPhase) {
    mFolder.SetTrack("tunnel:move", 5.3f);
    Load();
    EXPECT_EQ(mPlayer->Phases().tunnelMin[0], 0.0f);
    Frame();
    EXPECT_EQ(mPlayer->Phases().tunnelMin[0], NextTunnelMin(5.3f));
    // A second player starts from its own phase, untouched.
    DemoPlayer other(mSession);
    EXPECT_EQ(other.Phases().tunnelMin[0], 0.0f);
}

// A seek leaves the player so that its next frame is the frame a straight
// run drawing every step draws at that row, and skipped frames leave the
// state drawn ones would: at 60 and 25 frames a second, on a tunnel whose
// rings move and change variant during the run.
TEST_F(TimelineTest, SeekAndSkipGiveTheFramesOfAStraightRun) {
    mFolder.SetTrackKeys("tunnel:move", {{0, 0.0f, 1}, {400, 90.0f, 0}});
    mFolder.SetTrackKeys("tunnel:variation", {{0, 0.0f, 0}, {150, 1.0f, 0}, {260, 2.0f, 0}});
    Load();
    auto draw = [](DemoPlayer& player, double row) {
        player.Draw(row, row / kRowsPerSecond);
        return ReadRGB();
    };
    for (double fps : {60.0, 25.0}) {
        SCOPED_TRACE(fps);
        const double step = kRowsPerSecond / fps;
        for (double target : {120.0, 151.3, 300.7}) {
            SCOPED_TRACE(target);
            DemoPlayer straight(mSession);
            DemoPlayer skipping(mSession);
            std::vector<uint8_t> expected;
            for (int k = 30; k >= 0; --k) {
                const double row = target - k * step;
                expected = draw(straight, row);
                if (k > 0) {
                    skipping.Skip(row);
                }
            }
            DemoPlayer sought(mSession);
            sought.Seek(target, step);
            EXPECT_TRUE(draw(sought, target) == expected) << "after a seek";
            EXPECT_TRUE(draw(skipping, target) == expected) << "after skipped frames";
        }
    }
}
