// Each layer of the frame sets the GL state it draws with: drawn after any
// other layer, it must give the same pixels as drawn from the state a fresh
// window starts with. Uses the real run folder, whose meshes hide parts of
// themselves, so that a layer drawn without its depth state shows.
#include "GLTestWindow.h"

#include "GL.h"
#include "Layers.h"
#include "Renderer.h"
#include "Resources.h"
#include "Session.h"
#include "Singleton.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

using tzm::cRenderer;

namespace {

// 16:9, so the viewport covers the window; scale factor 1/4 of the canvas.
const int kWidth = 320;
const int kHeight = 180;

struct Layer {
    const char* name;
    std::function<void(DemoResources&)> draw;
};

// Every layer once, with values that make it draw something, and both kinds
// of the layers that have two (the overlay with and without its backdrop).
std::vector<Layer> Layers() {
    return {
        {"tunnel 1",
         [](DemoResources& r) {
             TunnelPhases phases;
             DrawTunnelLayer(r, phases, 0, 0, 3.7f);
         }},
        {"tunnel 2",
         [](DemoResources& r) {
             TunnelPhases phases;
             DrawTunnelLayer(r, phases, 1, 1, 12.2f);
         }},
        {"tunnel 3",
         [](DemoResources& r) {
             TunnelPhases phases;
             DrawTunnelLayer(r, phases, 2, 2, -1.5f);
         }},
        {"background, scrolling", [](DemoResources& r) { DrawBackgroundLayer(r, 1, 2.5); }},
        {"background, streaks", [](DemoResources& r) { DrawBackgroundLayer(r, 2, 7.0); }},
        {"hat", [](DemoResources& r) { DrawHatLayer(r, 0.0f, -0.3f, -3.5f, 0.4); }},
        {"letters",
         [](DemoResources& r) {
             DrawLettersLayer(r, LetterAngles{25.0f, 40.0f, 60.0f, -30.0f, 70.0f});
         }},
        {"wobble box",
         [](DemoResources& r) {
             const WobbleValues values = {0.0f, 0.0f, -3.0f, 2.0f, 3.0f, 0.7f};
             ShapeWobbleBox(r, values, 1.3);
             DrawWobbleLayer(r, values, 1.3);
         }},
        {"logo", [](DemoResources& r) { DrawLogoLayer(r, 0.6f); }},
        {"overlay over sepia", [](DemoResources& r) { DrawOverlayLayer(r, 7, 0.8f, 0.7f); }},
        {"overlay", [](DemoResources& r) { DrawOverlayLayer(r, 14, 1.0f, 0.5f); }},
        {"buildings", [](DemoResources& r) { DrawBuildingsLayer(r, 3.3); }},
        {"noise", [](DemoResources& r) { DrawNoiseLayer(r, 0.7f, 1.25); }},
        {"white fade", [](DemoResources&) { DrawFadeLayer(1.0f, 1.0f, 1.0f, 0.4f); }},
        {"vignette", [](DemoResources& r) { DrawVignetteLayer(r); }},
        {"black fade", [](DemoResources&) { DrawFadeLayer(0.0f, 0.0f, 0.0f, 0.5f); }},
        // The effects read the frame: each over a picture of its own.
        {"blur over the logo",
         [](DemoResources& r) {
             DrawLogoLayer(r, 1.0f);
             DrawBlurLayer(0.6f, 0.08f);
         }},
        {"distortion over the logo",
         [](DemoResources& r) {
             DrawLogoLayer(r, 1.0f);
             DrawDistortLayer(1.0f, 17.0);
         }},
        {"colour split over the logo",
         [](DemoResources& r) {
             DrawLogoLayer(r, 1.0f);
             DrawSplitLayer(24.0f);
         }},
    };
}

class LayerStateTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(chdir(RUN_FOLDER), 0) << RUN_FOLDER;
        // The demo's own start-up in a window of the test's size (scale factor
        // 1/4 of the canvas), without the music.
        SessionOptions options;
        options.program = "LayerStateTest";
        options.window = SESSION_WINDOWED;
        options.width = kWidth;
        options.height = kHeight;
        options.music = false;
        ASSERT_EQ(mSession.Open(options), 0);
    }

    void TearDown() override { mSession.Close(); }

    // The state a window has before its first frame: what the renderer's
    // start-up sets, and GL's own initial values for what it leaves alone
    // (blending in particular is off).
    static void CleanState() {
        tzm::tSingleton<cRenderer>::GetSingleton()->InitGL();
        glDisable(GL_BLEND);
        glDisable(GL_ALPHA_TEST);
        glDepthMask(GL_TRUE);
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        glUseProgram(0);
        glBindTexture(GL_TEXTURE_2D, 0);
    }

    // The layer on a cleared window, drawn after whatever ran before it.
    std::vector<uint8_t> Draw(const Layer& layer) {
        cRenderer* renderer = tzm::tSingleton<cRenderer>::GetSingleton();
        tzm::cColor grey(0.2f, 0.3f, 0.4f, 1.0f);
        renderer->BeginScene();
        renderer->Clear(grey);
        layer.draw(mResources);
        renderer->EndScene();
        return testsupport::ReadBackBufferRGB(kWidth, kHeight);
    }

    DemoSession mSession;
    DemoResources& mResources = mSession.Resources();
};

size_t DifferentPixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    size_t count = 0;
    for (size_t i = 0; i + 2 < a.size() && i + 2 < b.size(); i += 3) {
        count += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2];
    }
    return count;
}

} // namespace

TEST_F(LayerStateTest, EachLayerDrawsTheSameAfterAnyOtherLayer) {
    const std::vector<Layer> layers = Layers();
    for (const Layer& layer : layers) {
        CleanState();
        const std::vector<uint8_t> clean = Draw(layer);
        // A layer that drew nothing would pass whatever it relied on.
        CleanState();
        const std::vector<uint8_t> empty = Draw(Layer{"nothing", [](DemoResources&) {}});
        ASSERT_GT(DifferentPixels(clean, empty), 0u) << layer.name << " draws nothing";

        for (const Layer& before : layers) {
            CleanState();
            before.draw(mResources);
            const std::vector<uint8_t> after = Draw(layer);
            EXPECT_EQ(DifferentPixels(clean, after), 0u)
                << layer.name << " after " << before.name << " differs from a clean start";
        }
    }
}

namespace {

// glEnable with the alpha test left off, swapped into epoxy's entry point so
// that the layers' own code runs unchanged.
decltype(epoxy_glEnable) gRealEnable = nullptr;
void GLAPIENTRY EnableAllButAlphaTest(GLenum capability) {
    if (capability != GL_ALPHA_TEST) {
        gRealEnable(capability);
    }
}

} // namespace

// The layers drop fragments at alpha 0 before blending; that must change no
// pixel of any layer, drawn over a picture that is not flat.
TEST_F(LayerStateTest, AlphaTestDropsOnlyFragmentsThatChangeNothing) {
    const std::vector<Layer> layers = Layers();
    auto drawOverTunnel = [this](const Layer& layer) {
        return Draw(Layer{layer.name, [&layer](DemoResources& r) {
                              TunnelPhases phases;
                              DrawTunnelLayer(r, phases, 1, 2, 4.4f);
                              layer.draw(r);
                          }});
    };
    // Resolves epoxy's pointer before it is swapped (its first call would
    // otherwise land in the wrapper).
    glEnable(GL_BLEND);
    for (const Layer& layer : layers) {
        CleanState();
        const std::vector<uint8_t> tested = drawOverTunnel(layer);
        gRealEnable = epoxy_glEnable;
        epoxy_glEnable = EnableAllButAlphaTest;
        CleanState();
        const std::vector<uint8_t> untested = drawOverTunnel(layer);
        epoxy_glEnable = gRealEnable;
        EXPECT_EQ(DifferentPixels(tested, untested), 0u) << layer.name;
    }
}
