// The HUD's text drawn for real (Mesa under Xvfb): it shows where it was put,
// whatever state the layers before it left behind, and nowhere else.
#include "HudText.h"

#include "GL.h"
#include "GLTestWindow.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// The font's page is found as "data/..." from the working directory.
class InSourceRoot {
  public:
    InSourceRoot() : mPrevious(std::filesystem::current_path()) {
        std::filesystem::current_path(TZM_SOURCE_DIR);
    }
    ~InSourceRoot() { std::filesystem::current_path(mPrevious); }

  private:
    std::filesystem::path mPrevious;
};

int BrightPixels(const std::vector<uint8_t>& rgb, int width, int x0, int y0, int x1, int y1) {
    int count = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
            count += p[0] > 128 && p[1] > 128 && p[2] > 128;
        }
    }
    return count;
}

TEST(HudText, DrawsTextWhereItIsPutWhateverStateItFinds) {
    const int kW = 640;
    const int kH = 360;
    testsupport::GLTestWindow window(kW, kH);
    ASSERT_TRUE(window.ok());
    InSourceRoot root;
    HudText hud;
    ASSERT_TRUE(hud.Ok());
    const std::vector<std::string> lines = {"row 800.00 bar 26.1 0:34.483 paused", "59.9 fps"};
    EXPECT_EQ(hud.LineHeight(1.0f), 24);
    EXPECT_GT(hud.Width(lines, 1.0f), 200);
    EXPECT_EQ(hud.Width(lines, 0.5f), (hud.Width(lines, 1.0f) + 1) / 2);

    // What a scene may leave behind: a depth test that passes nothing, a
    // letterbox viewport, a perspective, culling, no blending, a black colour
    // and blend state that would hide the text.
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_NEVER);
    glViewport(100, 100, 50, 50);
    glEnable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glColor4f(0.0f, 0.0f, 0.0f, 0.0f);
    glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_TRUE);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(60.0, 1.0, 0.1, 10.0);
    glMatrixMode(GL_MODELVIEW);

    hud.Draw(lines, 20, 30, 1.0f, 1.0f, 1.0f, 1.0f, kW, kH);
    const std::vector<uint8_t> rgb = window.ReadRGB();
    const int textRight = 20 + hud.Width(lines, 1.0f);
    // White glyph pixels inside the two lines' box, none elsewhere.
    EXPECT_GT(BrightPixels(rgb, kW, 20, 30, textRight, 30 + 48), 300);
    EXPECT_EQ(BrightPixels(rgb, kW, 0, 100, kW, kH), 0);
    EXPECT_EQ(BrightPixels(rgb, kW, textRight + 10, 0, kW, kH), 0);
    // The box behind the text darkens a picture, without hiding it.
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    hud.Draw({"   "}, 20, 30, 1.0f, 1.0f, 1.0f, 1.0f, kW, kH);
    uint8_t inside[3];
    uint8_t outside[3];
    window.PixelAt(25, 35, inside);
    window.PixelAt(400, 300, outside);
    EXPECT_EQ(outside[0], 255);
    EXPECT_GT(inside[0], 60);
    EXPECT_LT(inside[0], 140);
}

TEST(HudText, AFontThatDoesNotLoadDrawsNothing) {
    testsupport::GLTestWindow window(64, 64);
    ASSERT_TRUE(window.ok());
    HudText hud("/no/such/font.fnt");
    EXPECT_FALSE(hud.Ok());
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    hud.Draw({"text"}, 0, 0, 1.0f, 1.0f, 1.0f, 1.0f, 64, 64);
    EXPECT_EQ(BrightPixels(window.ReadRGB(), 64, 0, 0, 64, 64), 0);
}

} // namespace
