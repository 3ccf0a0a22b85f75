/*
 * Checks the renderer's letterbox sums for a 1280x720 virtual screen, the GL state left after
 * start-up, that Clear reaches pixels outside the letterboxed viewport, and that unmatched scene
 * brackets stop the program. The window tests reach the renderer through the singleton, which the
 * window must have set up first.
 */
#include "GL.h"
#include "GLTestWindow.h"
#include "Renderer.h"
#include "Singleton.h"

#include <gtest/gtest.h>

using tzm::cRenderer;
using tzm::cVector2;

TEST(Renderer, LetterboxViewportFollowsSinglePrecisionOrder) {
    struct Case {
        int width, height;
        cRenderer::cViewport expected;
    };
    // The width always fills and the height is width * 720 / 1280, centred: 1280x1024 gives 720
    // high at y = (1024 - 720) / 2 = 152, and 2560x1080 gives 1440 high at y = -180, off the
    // window.
    const Case cases[] = {
        {1920, 1080, {0, 0, 1920, 1080}},
        // VH is just above 810: y truncates to 44, not 45.
        {1440, 900, {0, 44, 1440, 810}},
        {1280, 1024, {0, 152, 1280, 720}},
        // Wider than 16:9: cut at top and bottom.
        {2560, 1080, {0, -180, 2560, 1440}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        const cRenderer::cViewport v =
            cRenderer::LetterboxViewport(c.width, c.height, cVector2(1280.0f, 720.0f));
        EXPECT_EQ(v.x, c.expected.x);
        EXPECT_EQ(v.y, c.expected.y);
        EXPECT_EQ(v.width, c.expected.width);
        EXPECT_EQ(v.height, c.expected.height);
    }
}

TEST(Renderer, InitSetsViewportStateAndOrthoKeepsModelviewIdentity) {
    testsupport::GLTestWindow window(640, 512);
    ASSERT_TRUE(window.ok());
    cRenderer* renderer = tzm::tSingleton<cRenderer>::GetSingleton();

    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    const cRenderer::cViewport expected = cRenderer::LetterboxViewport(
        renderer->GetWidth(), renderer->GetHeight(), cVector2(1280.0f, 720.0f));
    // Only y and height are checked; for this 640x512 window they come to 76 and 360.
    EXPECT_EQ(viewport[1], expected.y);
    EXPECT_EQ(viewport[3], expected.height);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));

    // SetOrtho(true) twice pushes once; the pair leaves the identity.
    glTranslatef(3.0f, 4.0f, 5.0f);
    GLint depthBefore = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthBefore);
    renderer->SetOrtho(true);
    renderer->SetOrtho(true);
    GLint depthInside = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthInside);
    EXPECT_EQ(depthInside, depthBefore + 1);
    renderer->SetOrtho(false);
    renderer->SetOrtho(false);
    GLfloat matrix[16];
    // Column-major, so the diagonal is elements 0, 5, 10 and 15; the earlier translate must not
    // survive the pair.
    glGetFloatv(GL_MODELVIEW_MATRIX, matrix);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(matrix[i], (i % 5 == 0) ? 1.0f : 0.0f) << "element " << i;
    }
}

TEST(Renderer, ClearFillsWholeWindowIncludingBands) {
    testsupport::GLTestWindow window(320, 320);
    ASSERT_TRUE(window.ok());
    cRenderer* renderer = tzm::tSingleton<cRenderer>::GetSingleton();
    tzm::cColor red(1.0f, 0.0f, 0.0f, 1.0f);
    // With every colour channel masked and the corner in a band outside the 320x180 viewport, red
    // there shows Clear writes past both.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    ASSERT_TRUE(renderer->BeginScene());
    renderer->Clear(red);
    renderer->EndScene();
    uint8_t corner[3];
    window.PixelAt(0, 0, corner);
    EXPECT_EQ(corner[0], 255);
    EXPECT_EQ(corner[1], 0);
    EXPECT_TRUE(renderer->Update()) << "no Escape pressed, no close requested";
}

TEST(RendererDeathTest, SceneBracketsAreAsserted) {
    cRenderer renderer;
    renderer.BeginScene();
    renderer.EndScene();
    EXPECT_TRUE(renderer.BeginScene());
    EXPECT_DEATH(renderer.BeginScene(), "Called twice with no matching call to EndScene");
    renderer.EndScene();
    EXPECT_DEATH(renderer.EndScene(), "Called with no prior call to BeginScene");
    // A cRenderer built on the stack does not set up the singleton, so it still asserts.
    EXPECT_DEATH(tzm::tSingleton<cRenderer>::GetSingleton(), "Singleton not initialised!");
}
