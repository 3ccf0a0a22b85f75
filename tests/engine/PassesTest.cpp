#include "GL.h"
#include "GLTestWindow.h"
#include "ImageFixtures.h"
#include "Renderer.h"
#include "Singleton.h"
#include "TextureManager.h"

#include <gtest/gtest.h>

#include <functional>

using fixtures::ClearWindow;
using fixtures::kClear;
using fixtures::Pattern;
using fixtures::Rgb;
using tzm::cRenderer;
using tzm::cTextureManager;
using tzm::cVector2;
using tzm::cVector3;

namespace {

cRenderer* Renderer() {
    return tzm::tSingleton<cRenderer>::GetSingleton();
}
cTextureManager* Textures() {
    return tzm::tSingleton<cTextureManager>::GetSingleton();
}

// 16:9, so the letterbox viewport is the whole window and a window-sized
// texture maps texel for pixel.
const int kWidth = 128;
const int kHeight = 72;
// What CreateFBO and GetFBODepthBuffer return for "no framebuffer".
const unsigned int kNone = 0xFFFFFFFFu;

} // namespace

TEST(FullscreenQuad, PlacesTheTextureUprightFlippedAndOffset) {
    testsupport::GLTestWindow window(kWidth, kHeight);
    ASSERT_TRUE(window.ok());
    ASSERT_EQ(Renderer()->GetWidth(), kWidth);
    ASSERT_EQ(Renderer()->GetHeight(), kHeight);
    const int32_t texture = fixtures::CreatePatternTexture(kWidth, kHeight, Pattern);

    struct Case {
        const char* what;
        cVector3 position;
        cVector2 uv0, uv1;
        std::function<Rgb(int, int)> expected;
    };
    const Case cases[] = {
        {"upright", {0, 0, 0}, {0, 1}, {1, 0}, Pattern},
        {"flipped",
         {0, 0, 0},
         {0, 0},
         {1, 1},
         [](int x, int y) { return Pattern(x, kHeight - 1 - y); }},
        // Right and bottom parts fall outside the window.
        {"offset 10 right, 20 down",
         {10, 20, 0},
         {0, 1},
         {1, 0},
         [](int x, int y) { return x < 10 || y < 20 ? kClear : Pattern(x - 10, y - 20); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearWindow();
        Textures()->BindTexture(texture);
        Renderer()->DrawFullscreenQuad(c.position, c.uv0, c.uv1);
        EXPECT_EQ(fixtures::CompareRGB(window.ReadRGB(), kWidth, kHeight, c.expected, 1), "");

        // Back in perspective with identity model-view and depth writes on.
        GLboolean depthWrites = GL_FALSE;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
        EXPECT_TRUE(depthWrites);
        GLint stackDepth = 0;
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &stackDepth);
        EXPECT_EQ(stackDepth, 1);
    }

    // Post_Draw binds on unit 0 and draws upright, whatever unit was active.
    ClearWindow();
    glActiveTexture(GL_TEXTURE1);
    Renderer()->Post_Draw(texture);
    EXPECT_EQ(fixtures::CompareRGB(window.ReadRGB(), kWidth, kHeight, Pattern, 1), "");
    GLint unit = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    EXPECT_EQ(unit, GL_TEXTURE0);
}

TEST(FullscreenQuad, CoversTheLetterboxViewportOfANarrowWindow) {
    // 1440 x 900 scaled down: the viewport is 160 x 90 at y 5, and the quad
    // spans it, leaving the bands to the clear colour.
    testsupport::GLTestWindow window(160, 100);
    ASSERT_TRUE(window.ok());
    const int32_t white = fixtures::CreatePatternTexture(4, 4, [](int, int) {
        return Rgb{255, 255, 255};
    });
    ClearWindow();
    Renderer()->Post_Draw(white);
    EXPECT_EQ(fixtures::CompareRGB(
                  window.ReadRGB(), 160, 100,
                  [](int, int y) {
                      return y < 5 || y >= 95 ? kClear : Rgb{255, 255, 255};
                  },
                  0),
              "");
}

TEST(Sprite, IsPlacedOnTheCanvasUnderTheScaleFactor) {
    // The 2560 x 1440 case at a quarter of its size: scale 0.5 where the demo
    // would have 2. Quadrants: red top-left, green top-right, blue bottom-left,
    // white bottom-right.
    testsupport::GLTestWindow window(640, 360);
    ASSERT_TRUE(window.ok());
    const int32_t texture = fixtures::CreatePatternTexture(200, 100, [](int x, int y) {
        if (y < 50) {
            return x < 100 ? Rgb{255, 0, 0} : Rgb{0, 255, 0};
        }
        return x < 100 ? Rgb{0, 0, 255} : Rgb{255, 255, 255};
    });
    const Rgb red = {255, 0, 0}, green = {0, 255, 0}, blue = {0, 0, 255}, white = {255, 255, 255};

    struct Probe {
        int x, y;
        Rgb colour;
    };
    struct Case {
        const char* what;
        cVector2 scale, position, size;
        float angle;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        // Window pixels x 270..370, y 0..50 (1080..1480 and 0..200 at full size).
        {"scale 0.5, angle 0",
         {0.5f, 0.5f},
         {540, 0},
         {1, 1},
         0.0f,
         {{272, 2, red},
          {367, 2, green},
          {272, 47, blue},
          {367, 47, white},
          {267, 25, kClear},
          {373, 25, kClear},
          {320, 53, kClear}}},
        // Per-axis scale and size: x 25..125, y 100..150.
        {"scale (0.25, 0.5), size (2, 1)",
         {0.25f, 0.5f},
         {100, 200},
         {2, 1},
         0.0f,
         {{27, 102, red},
          {122, 102, green},
          {27, 147, blue},
          {122, 147, white},
          {22, 125, kClear},
          {128, 125, kClear},
          {75, 97, kClear},
          {75, 153, kClear}}},
        // A quarter turn clockwise about the centre (320, 25): x 295..345,
        // y -25..75, the red top-left now top-right.
        {"scale 0.5, angle 90",
         {0.5f, 0.5f},
         {540, 0},
         {1, 1},
         90.0f,
         {{340, 5, red},
          {340, 70, green},
          {300, 5, blue},
          {300, 70, white},
          {292, 40, kClear},
          {348, 40, kClear},
          {320, 78, kClear}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearWindow();
        glEnable(GL_DEPTH_TEST);
        Renderer()->SetScaleFactor(c.scale);
        Renderer()->Post_DrawSprite(texture, c.position, c.size, c.angle);
        for (const Probe& p : c.probes) {
            uint8_t rgb[3];
            window.PixelAt(p.x, p.y, rgb);
            EXPECT_EQ((std::vector<int>{rgb[0], rgb[1], rgb[2]}),
                      (std::vector<int>{p.colour.r, p.colour.g, p.colour.b}))
                << "at (" << p.x << ", " << p.y << ")";
        }
        EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST)) << "left disabled";
        GLint stackDepth = 0;
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &stackDepth);
        EXPECT_EQ(stackDepth, 1);
    }
}

TEST(Framebuffers, RenderIntoTexturesAndFailCleanly) {
    // 1440 x 900 scaled down: targets take the window's size, not the viewport's.
    testsupport::GLTestWindow window(240, 150);
    ASSERT_TRUE(window.ok());
    ASSERT_TRUE(Renderer()->InitPostProcessing());
    for (const char* name : {"box_fbo_zoomblur1", "box_fbo_zoomblur2"}) {
        const int32_t id = Textures()->LoadTexture(name, false);
        ASSERT_GE(id, 0) << name;
        EXPECT_EQ(Textures()->GetTexture(id).mWidth, 240.0f);
        EXPECT_EQ(Textures()->GetTexture(id).mHeight, 150.0f);
    }

    // Colour and depth attachments; drawing lands in the texture, not the window.
    const int32_t colour = Textures()->CreateTexture("colour", 240, 150, true, false);
    const int32_t depth = Textures()->CreateTexture("depth", 240, 150, true, true);
    const unsigned int fbo = Renderer()->CreateFBO(colour, depth);
    ASSERT_NE(fbo, kNone);
    EXPECT_TRUE(glIsFramebufferEXT(fbo));
    GLint bound = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
    EXPECT_EQ(bound, 0);
    EXPECT_EQ(Renderer()->GetFBODepthBuffer(fbo), kNone);

    ClearWindow();
    Renderer()->BeginUpdateFBO(fbo);
    tzm::cColor green(0.0f, 1.0f, 0.0f, 1.0f);
    Renderer()->Clear(green);
    Renderer()->EndUpdateFBO();
    const std::vector<uint8_t> inTexture =
        fixtures::ReadTextureRGBA(Textures()->GetTexture(colour).mGLTexture);
    EXPECT_EQ((std::vector<int>{inTexture[0], inTexture[1], inTexture[2]}),
              (std::vector<int>{0, 255, 0}));
    uint8_t rgb[3];
    window.PixelAt(10, 10, rgb);
    EXPECT_EQ(rgb[1], kClear.g) << "the window is untouched";

    Renderer()->DestroyFBO(fbo);
    EXPECT_FALSE(glIsFramebufferEXT(fbo));

    // A texture without storage cannot be a colour attachment.
    const int32_t bare = Textures()->CreateTexture("bare", 8, 8, false, false);
    EXPECT_EQ(Renderer()->CreateFBO(bare, 0), kNone);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
    EXPECT_EQ(bound, 0) << "drawing goes to the window again";
}
