#include "GL.h"
#include "GLTestWindow.h"
#include "ImageFixtures.h"
#include "Renderer.h"
#include "Singleton.h"
#include "TextureManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

using fixtures::ClearWindow;
using fixtures::kClear;
using fixtures::Pattern;
using fixtures::Rgb;
using tzm::cRenderer;
using tzm::cVector2;

namespace {

cRenderer* Renderer() {
    return tzm::tSingleton<cRenderer>::GetSingleton();
}

// 16:9, so the viewport is the whole window and window-sized textures map
// texel for pixel.
const int kWidth = 128;
const int kHeight = 72;

bool Inside(int x, int y) {
    return x >= 0 && x < kWidth && y >= 0 && y < kHeight;
}

// --- a reference for the feedback blur, one column of RGBA in [0, 1] ---
// The source varies only along y, so one column tells the whole picture.
// Rows are texture rows: row 0 sits at t = 0.5 / height.

struct Texel {
    double c[4];
};
using Column = std::vector<Texel>;

Texel Sample(const Column& column, double t) {
    // GL_LINEAR with GL_REPEAT.
    const int n = static_cast<int>(column.size());
    const double u = t * n - 0.5;
    const double base = std::floor(u);
    const double f = u - base;
    const int i0 = ((static_cast<int>(base) % n) + n) % n;
    const int i1 = (i0 + 1) % n;
    Texel out;
    for (int k = 0; k < 4; ++k) {
        out.c[k] = column[i0].c[k] * (1.0 - f) + column[i1].c[k] * f;
    }
    return out;
}

void Quantise(Column& column) {
    for (Texel& texel : column) {
        for (double& v : texel.c) {
            v = std::round(std::min(1.0, std::max(0.0, v)) * 255.0) / 255.0;
        }
    }
}

// What the blur adds to a black window, per window row from the top, for a
// caller colour of opaque white. Framebuffer row j (from the bottom) is
// texture row j of a target; an upright draw puts t = 0 at the top.
Column ExpectedFeedbackBlur(const Column& source, float zoom, float feedback) {
    const int n = static_cast<int>(source.size());
    auto centre = [n](int j) { return (j + 0.5) / n; };
    Column target1(n), target2(n);
    for (int j = 0; j < n; ++j) {
        target1[j] = Sample(source, 1.0 - centre(j));
    }
    Quantise(target1);
    double colourAlpha = 1.0;
    for (int pass = 0; pass < 8; ++pass) {
        const Column& from = pass % 2 == 0 ? target1 : target2;
        Column to(n);
        // An infinite weight (feedback raised past the float range) is
        // taken at its limit, 1.
        const float weight = std::isinf(feedback) ? 1.0f : feedback / (feedback + 1.0f);
        const float lo = static_cast<float>(0.5 + (-0.5 / static_cast<double>(zoom)));
        const float hi = static_cast<float>(0.5 + (0.5 / static_cast<double>(zoom)));
        for (int j = 0; j < n; ++j) {
            to[j] = Sample(from, 1.0 - centre(j));
            to[j].c[3] *= colourAlpha;
            // Upside down, as the copy is.
            const Texel zoomed = Sample(from, hi - (hi - lo) * centre(j));
            const double a = zoomed.c[3] * weight;
            for (int k = 0; k < 3; ++k) {
                to[j].c[k] = a * zoomed.c[k] + (1.0 - a) * to[j].c[k];
            }
            to[j].c[3] = a * a + (1.0 - a) * to[j].c[3];
        }
        Quantise(to);
        (pass % 2 == 0 ? target2 : target1) = to;
        colourAlpha = weight;
        zoom = zoom * zoom;
        feedback = feedback * feedback;
    }
    Column window(n);
    for (int y = 0; y < n; ++y) {
        window[y] = Sample(target1, centre(y));
    }
    return window;
}

} // namespace

TEST(PostEffects, RGBSplitOffsetsEachChannel) {
    testsupport::GLTestWindow window(kWidth, kHeight);
    ASSERT_TRUE(window.ok());
    const int32_t texture = fixtures::CreatePatternTexture(kWidth, kHeight, Pattern);

    // Red moves half the offset left and up, blue half the offset right and
    // down, green stays; a channel not covered keeps the clear colour.
    for (const cVector2 offset :
         {cVector2(10, 0), cVector2(0, 6), cVector2(-4, 8), cVector2(0, 0)}) {
        SCOPED_TRACE(testing::Message() << "offset " << offset.x << ", " << offset.y);
        const int dx = static_cast<int>(offset.x) / 2;
        const int dy = static_cast<int>(offset.y) / 2;
        ClearWindow();
        Renderer()->Post_RGBSplit(texture, offset);
        const auto expected = [dx, dy](int x, int y) {
            Rgb c = Pattern(x, y);
            c.r = Inside(x + dx, y + dy) ? Pattern(x + dx, y + dy).r : kClear.r;
            c.b = Inside(x - dx, y - dy) ? Pattern(x - dx, y - dy).b : kClear.b;
            return c;
        };
        EXPECT_EQ(fixtures::CompareRGB(window.ReadRGB(), kWidth, kHeight, expected, 1), "");
        GLboolean mask[4];
        glGetBooleanv(GL_COLOR_WRITEMASK, mask);
        EXPECT_TRUE(mask[0] && mask[1] && mask[2] && mask[3]);
    }
}

TEST(PostEffects, FeedbackBlurZoomsAndWeighsEachPass) {
    testsupport::GLTestWindow window(kWidth, kHeight);
    ASSERT_TRUE(window.ok());
    ASSERT_TRUE(Renderer()->InitPostProcessing());

    // Rows with a sawtooth, a ramp and a ragged channel, the same in every column.
    const auto rowColour = [](int y) {
        return Rgb{static_cast<uint8_t>((y * 29) & 255), static_cast<uint8_t>(y * 3),
                   static_cast<uint8_t>((y * y * 7) & 255)};
    };
    const int32_t texture =
        fixtures::CreatePatternTexture(kWidth, kHeight, [&](int, int y) { return rowColour(y); });
    Column source(kHeight);
    for (int y = 0; y < kHeight; ++y) {
        const Rgb c = rowColour(y);
        source[y] = {{c.r / 255.0, c.g / 255.0, c.b / 255.0, 1.0}};
    }

    struct Case {
        float zoom, feedback;
    };
    // Zoom 1 samples the whole source in every pass; zoom 2 samples 0.25 to
    // 0.75, then 0.375 to 0.625, ...; feedback 1 weighs every pass 0.5,
    // feedback 3 weighs 0.75, 0.9, 81/82, ... and passes the float range in
    // the last passes.
    for (const Case& c : {Case{1, 1}, Case{2, 1}, Case{2, 3}, Case{1.05f, 10}, Case{1.5f, 0.25f}}) {
        SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << ", feedback " << c.feedback);
        tzm::cColor black(0, 0, 0, 1);
        Renderer()->Clear(black);
        glDisable(GL_BLEND);
        glColor4f(1, 1, 1, 1);
        // Whatever was bound before, the result goes to the window.
        Renderer()->BeginUpdateFBO(0);
        Renderer()->Post_FeedbackBlur(texture, c.zoom, c.feedback);

        const Column expected = ExpectedFeedbackBlur(source, c.zoom, c.feedback);
        const auto toRgb = [&expected](int, int y) {
            const Texel& t = expected[y];
            return Rgb{static_cast<uint8_t>(std::lround(t.c[0] * 255)),
                       static_cast<uint8_t>(std::lround(t.c[1] * 255)),
                       static_cast<uint8_t>(std::lround(t.c[2] * 255))};
        };
        EXPECT_EQ(fixtures::CompareRGB(window.ReadRGB(), kWidth, kHeight, toRgb, 3), "");

        // Left behind: additive blending on, opaque white, the caller's
        // framebuffer (the window) bound, the depth test back on.
        EXPECT_TRUE(glIsEnabled(GL_BLEND));
        GLint blendSource = 0, blendDestination = 0;
        glGetIntegerv(GL_BLEND_SRC, &blendSource);
        glGetIntegerv(GL_BLEND_DST, &blendDestination);
        EXPECT_EQ(blendSource, GL_ONE);
        EXPECT_EQ(blendDestination, GL_ONE);
        GLfloat colour[4];
        glGetFloatv(GL_CURRENT_COLOR, colour);
        EXPECT_EQ(colour[3], 1.0f);
        GLint bound = -1;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
        EXPECT_EQ(bound, 0);
        EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    }
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_BLEND);
}

// The frame as the effects read it: the viewport's pixels of whatever
// framebuffer is bound, the right way up for each effect, with the binding
// and the viewport as they were.
TEST(PostEffects, CopyFrameTakesTheViewportOfTheBoundFramebuffer) {
    // Square: the viewport is the 128 x 72 band at rows 28 to 99.
    testsupport::GLTestWindow window(kWidth, kWidth);
    ASSERT_TRUE(window.ok());
    ASSERT_TRUE(Renderer()->InitPostProcessing());
    const int32_t pattern = fixtures::CreatePatternTexture(kWidth, kHeight, Pattern);
    tzm::cTextureManager* textures = tzm::tSingleton<tzm::cTextureManager>::GetSingleton();
    // Drawn upright, texture row y at viewport row y from the top.
    const auto drawPattern = [pattern] {
        ClearWindow();
        glDisable(GL_BLEND);
        glColor4f(1, 1, 1, 1);
        Renderer()->Post_Draw(pattern);
    };
    // A framebuffer of the window's size as the capture target stands for.
    const int32_t target = textures->CreateTexture("target", kWidth, kWidth, true, false);
    const unsigned int fbo = Renderer()->CreateFBO(static_cast<unsigned int>(target), 0);
    ASSERT_NE(fbo, cRenderer::kNoFramebuffer);

    for (const unsigned int bound : {0u, fbo}) {
        SCOPED_TRACE(bound == 0 ? "window" : "framebuffer");
        Renderer()->BeginUpdateFBO(bound);
        drawPattern();
        for (const bool upright : {false, true}) {
            SCOPED_TRACE(upright ? "upright" : "as read");
            const int id = Renderer()->CopyFrame(upright);
            ASSERT_GE(id, 0);
            const tzm::cTextureManager::cTexture& copy = textures->GetTexture(id);
            ASSERT_EQ(copy.mWidth, kWidth);
            ASSERT_EQ(copy.mHeight, kHeight);
            const std::vector<uint8_t> rgba = fixtures::ReadTextureRGBA(copy.mGLTexture);
            ASSERT_EQ(rgba.size(), size_t(kWidth) * kHeight * 4);
            std::vector<uint8_t> rgb;
            for (int row = 0; row < kHeight; ++row) {
                // Rows from the top, as CompareRGB takes them.
                const int textureRow = upright ? row : kHeight - 1 - row;
                for (int x = 0; x < kWidth; ++x) {
                    const uint8_t* p = &rgba[(size_t(textureRow) * kWidth + x) * 4];
                    rgb.insert(rgb.end(), p, p + 3);
                    ASSERT_EQ(p[3], 255) << "alpha at " << x << ", " << textureRow;
                }
            }
            EXPECT_EQ(fixtures::CompareRGB(rgb, kWidth, kHeight, Pattern, 0), "");
            GLint now = -1;
            glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &now);
            EXPECT_EQ(now, static_cast<GLint>(bound));
            GLint viewport[4];
            glGetIntegerv(GL_VIEWPORT, viewport);
            EXPECT_EQ(viewport[1], 28);
            EXPECT_EQ(viewport[3], kHeight);
        }
        // The copy drawn back upright is the picture again, and the effects
        // draw into the framebuffer bound, not the window.
        const int upright = Renderer()->CopyFrame(true);
        ClearWindow();
        Renderer()->Post_Draw(upright);
        drawPattern();
        Renderer()->Post_FeedbackBlur(Renderer()->CopyFrame(false), 1.0f, 1.0f);
        GLint now = -1;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &now);
        EXPECT_EQ(now, static_cast<GLint>(bound));
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDisable(GL_BLEND);
    }
    // What the blur added landed in the framebuffer, upright: twice the
    // picture. The window-sized targets stretch the viewport's rows over
    // theirs and back, which blurs the pattern's blue where it wraps; red and
    // green are ramps, which that leaves alone.
    std::vector<uint8_t> added(size_t(kWidth) * kHeight * 3);
    glReadPixels(0, 28, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, added.data());
    Renderer()->BeginUpdateFBO(0);
    std::vector<uint8_t> topDown;
    for (int row = kHeight - 1; row >= 0; --row) {
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t* p = &added[(size_t(row) * kWidth + x) * 3];
            topDown.insert(topDown.end(), {p[0], p[1], 0});
        }
    }
    const auto twice = [](int v) { return static_cast<uint8_t>(std::min(255, 2 * v)); };
    EXPECT_EQ(fixtures::CompareRGB(
                  topDown, kWidth, kHeight,
                  [&twice](int x, int y) {
                      const Rgb c = Pattern(x, y);
                      return Rgb{twice(c.r), twice(c.g), 0};
                  },
                  3),
              "");
}

TEST(PostEffects, SignalDistortWithoutDisplacementScrollsTheTexture) {
    testsupport::GLTestWindow window(kWidth, kHeight);
    ASSERT_TRUE(window.ok());
    const int32_t texture = fixtures::CreatePatternTexture(kWidth, kHeight, Pattern);

    struct Case {
        const char* what;
        cVector2 amount;
        float time;
    };
    const Case cases[] = {
        {"amount.x 0", {0.0f, 0.25f}, 157.0f},
        {"time 0", {20.0f, 0.25f}, 0.0f},
        {"no scroll", {0.0f, 0.0f}, 3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearWindow();
        Renderer()->Post_SignalDistort(texture, c.amount, c.time);
        // t grows upward: the bottom row shows texture row amount.y x height.
        const int scroll = static_cast<int>(c.amount.y * kHeight);
        const auto expected = [scroll](int x, int y) {
            return Pattern(x, (scroll + kHeight - 1 - y) % kHeight);
        };
        EXPECT_EQ(fixtures::CompareRGB(window.ReadRGB(), kWidth, kHeight, expected, 1), "");
        EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    }
}

TEST(PostEffects, SignalDistortMovesWholeRowsSideways) {
    testsupport::GLTestWindow window(kWidth, kHeight);
    ASSERT_TRUE(window.ok());
    const int32_t texture = fixtures::CreatePatternTexture(kWidth, kHeight, Pattern);
    ClearWindow();
    Renderer()->Post_SignalDistort(texture, cVector2(20.0f, 0.0f), 157.0f);
    const std::vector<uint8_t> rgb = window.ReadRGB();

    // Green depends only on the source row: every covered pixel of a row keeps
    // its row's green, so rows move sideways only. Red tells which moved.
    int movedRows = 0;
    for (int y = 0; y < kHeight; ++y) {
        const Rgb row = Pattern(0, kHeight - 1 - y);
        bool moved = false;
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t* p = &rgb[(static_cast<size_t>(y) * kWidth + x) * 3];
            const bool clear = p[0] == kClear.r && p[1] == kClear.g && p[2] == kClear.b;
            if (!clear) {
                ASSERT_LE(std::abs(p[1] - row.g), 1) << "row " << y << " column " << x;
            }
            moved = moved || clear || std::abs(p[0] - Pattern(x, 0).r) > 2;
        }
        movedRows += moved ? 1 : 0;
    }
    EXPECT_GT(movedRows, kHeight / 4);
}

TEST(PostEffects, SignalDistortLeavesTheLetterboxBandsAlone) {
    // Square window: the viewport is rows 28 to 99; the scissor walks every
    // window row, but nothing lands outside the viewport.
    testsupport::GLTestWindow window(kWidth, kWidth);
    ASSERT_TRUE(window.ok());
    const int32_t texture = fixtures::CreatePatternTexture(8, 8, [](int, int) {
        return Rgb{250, 250, 250};
    });
    ClearWindow();
    Renderer()->Post_SignalDistort(texture, cVector2(20.0f, 0.1f), 157.0f);
    const auto expected = [](int x, int y) {
        (void)x;
        return y < 28 || y >= 100 ? kClear : Rgb{250, 250, 250};
    };
    // Displaced rows uncover pixels at their ends; compare the middle columns.
    const std::vector<uint8_t> rgb = window.ReadRGB();
    std::vector<uint8_t> middle;
    for (int y = 0; y < kWidth; ++y) {
        for (int x = 40; x < 88; ++x) {
            const uint8_t* p = &rgb[(static_cast<size_t>(y) * kWidth + x) * 3];
            middle.insert(middle.end(), p, p + 3);
        }
    }
    EXPECT_EQ(fixtures::CompareRGB(middle, 48, kWidth, expected, 0), "");
    // The bands stay clear across the whole width.
    EXPECT_EQ(fixtures::CompareRGB(
                  std::vector<uint8_t>(rgb.begin(), rgb.begin() + 28 * kWidth * 3), kWidth, 28,
                  [](int, int) { return kClear; }, 0),
              "");
}

TEST(PostEffectsDeathTest, FeedbackBlurNeedsThePostProcessingTargets) {
    cRenderer renderer;
    EXPECT_DEATH(renderer.Post_FeedbackBlur(0, 2.0f, 1.0f),
                 "InitPostProcessing\\(\\) was not called");
}
