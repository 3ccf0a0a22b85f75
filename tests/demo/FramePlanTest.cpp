// The rules that skip hidden layers: as a plan from values (including images
// that the run folder does not have, such as an opaque page), and as pixels:
// a frame of the real run folder drawn with the rules gives the same bytes as
// the frame with every layer drawn, while fewer primitives are drawn.
#include "GLTestWindow.h"

#include "FramePlan.h"
#include "GL.h"
#include "Player.h"
#include "Renderer.h"
#include "Resources.h"
#include "Session.h"
#include "Singleton.h"
#include "Timeline.h"
#include "track.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

using tzm::cRenderer;

// --- the plan ---

namespace {

const LayerDrawing S = LAYER_SKIPPED;
const LayerDrawing B = LAYER_BLENDED;
const LayerDrawing O = LAYER_OPAQUE;

// A frame with every layer on and every image translucent.
FrameValues EveryLayerOn() {
    FrameValues v;
    v.tunnelVariation = 1;
    v.tunnelTexture = 2;
    v.backgroundMode = 1;
    v.hat = v.letters = v.wobble = true;
    v.logoAlpha = 0.5f;
    v.overlayIndex = 7;
    v.overlayAlpha = 0.8f;
    v.buildings = true;
    v.noise = 0.3f;
    v.whiteFade = 0.2f;
    v.blackFade = 0.1f;
    return v;
}

} // namespace

TEST(FramePlan, SkipsWhatCannotBeSeenAndWritesOpaqueLayersStraight) {
    struct Case {
        const char* what;
        FrameValues values;
        FrameOpacity opacity;
        // tunnel, background, hat, letters, wobble, logo, backdrop, page,
        // buildings, noise, white, vignette, black
        LayerDrawing expected[13];
    };
    FrameOpacity translucent;
    FrameOpacity backgroundOpaque;
    backgroundOpaque.background = true;
    FrameOpacity backdropOpaque;
    backdropOpaque.backdrop = true;
    FrameOpacity pageOpaque;
    pageOpaque.page = true;
    pageOpaque.backdrop = true;
    FrameOpacity buildingsOpaque;
    buildingsOpaque.buildings = true;

    auto with = [](void (*change)(FrameValues&)) {
        FrameValues v = EveryLayerOn();
        change(v);
        return v;
    };
    const Case cases[] = {
        {"every layer seen", EveryLayerOn(), translucent, {B, B, B, B, B, B, B, B, B, B, B, B, B}},
        {"alphas at 0 and below",
         with([](FrameValues& v) {
             v.logoAlpha = 0.0f;
             v.overlayAlpha = 0.0f;
             v.noise = -0.5f;
             v.whiteFade = 0.0f;
             v.blackFade = -1.0f;
         }),
         translucent,
         {B, B, B, B, B, S, S, S, B, S, S, B, S}},
        {"black fade at 1 hides all else",
         with([](FrameValues& v) { v.blackFade = 1.0f; }),
         translucent,
         {S, S, S, S, S, S, S, S, S, S, S, S, O}},
        {"black fade above 1 too",
         with([](FrameValues& v) { v.blackFade = 3.0f; }),
         translucent,
         {S, S, S, S, S, S, S, S, S, S, S, S, O}},
        {"black fade just below 1 hides nothing",
         with([](FrameValues& v) { v.blackFade = 0.999f; }),
         translucent,
         {B, B, B, B, B, B, B, B, B, B, B, B, B}},
        {"white fade at 1 lies under the vignette",
         with([](FrameValues& v) { v.whiteFade = 1.0f; }),
         translucent,
         {S, S, S, S, S, S, S, S, S, S, O, B, B}},
        {"opaque backdrop at full alpha hides the layers under it",
         with([](FrameValues& v) { v.overlayAlpha = 1.0f; }),
         backdropOpaque,
         {S, S, S, S, S, S, O, B, B, B, B, B, B}},
        {"opaque backdrop half faded hides nothing",
         EveryLayerOn(),
         backdropOpaque,
         {B, B, B, B, B, B, B, B, B, B, B, B, B}},
        {"opaque page hides its backdrop as well",
         with([](FrameValues& v) { v.overlayAlpha = 1.0f; }),
         pageOpaque,
         {S, S, S, S, S, S, S, O, B, B, B, B, B}},
        {"pages without a backdrop do not draw it",
         with([](FrameValues& v) {
             v.overlayIndex = 13;
             v.overlayAlpha = 1.0f;
         }),
         backdropOpaque,
         {B, B, B, B, B, B, S, B, B, B, B, B, B}},
        {"page index out of the table draws no overlay",
         with([](FrameValues& v) {
             v.overlayIndex = 25;
             v.overlayAlpha = 1.0f;
         }),
         pageOpaque,
         {B, B, B, B, B, B, S, S, B, B, B, B, B}},
        {"opaque background hides the tunnel only",
         EveryLayerOn(),
         backgroundOpaque,
         {S, O, B, B, B, B, B, B, B, B, B, B, B}},
        {"background mode 3 draws nothing and hides nothing",
         with([](FrameValues& v) { v.backgroundMode = 3; }),
         backgroundOpaque,
         {B, S, B, B, B, B, B, B, B, B, B, B, B}},
        {"opaque buildings hide the overlay and all under it",
         EveryLayerOn(),
         buildingsOpaque,
         {S, S, S, S, S, S, S, S, O, B, B, B, B}},
        {"tunnel outside its tables is not drawn",
         with([](FrameValues& v) { v.tunnelTexture = 3; }),
         translucent,
         {S, B, B, B, B, B, B, B, B, B, B, B, B}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FramePlan p = PlanVisibleLayers(c.values, c.opacity);
        const LayerDrawing actual[13] = {
            p.tunnel, p.background, p.hat,   p.letters,   p.wobble,   p.logo,     p.backdrop,
            p.page,   p.buildings,  p.noise, p.whiteFade, p.vignette, p.blackFade};
        const char* const names[13] = {
            "tunnel", "background", "hat",   "letters",    "wobble",   "logo",      "backdrop",
            "page",   "buildings",  "noise", "white fade", "vignette", "black fade"};
        for (int i = 0; i < 13; ++i) {
            EXPECT_EQ(actual[i], c.expected[i]) << names[i];
        }
    }
}

// Without the rules every layer the values switch on is drawn, blended, as
// frames always were; the rules never draw a layer that it does not.
TEST(FramePlan, EveryLayerPlanDrawsWhatTheValuesSwitchOn) {
    FrameValues v;
    v.tunnelTexture = 7;
    v.overlayIndex = 3;
    v.overlayAlpha = 0.0f;
    const FramePlan all = PlanEveryLayer(v);
    EXPECT_EQ(all.tunnel, LAYER_SKIPPED);
    EXPECT_EQ(all.page, LAYER_BLENDED);
    EXPECT_EQ(all.backdrop, LAYER_SKIPPED);
    EXPECT_EQ(all.noise, LAYER_BLENDED);
    EXPECT_EQ(all.blackFade, LAYER_BLENDED);
    // The page, the noise, both fades and the vignette.
    EXPECT_EQ(CountDrawnLayers(all), 5);
    FrameOpacity opaque;
    opaque.background = opaque.backdrop = opaque.page = opaque.buildings = true;
    EXPECT_LE(CountDrawnLayers(PlanVisibleLayers(EveryLayerOn(), opaque)),
              CountDrawnLayers(PlanEveryLayer(EveryLayerOn())));
}

// --- the pixels ---

namespace {

// 16:9, so the viewport covers the window.
const int kWidth = 320;
const int kHeight = 180;

// Counts primitives by wrapping epoxy's resolved entry points: immediate-mode
// quads and the meshes' array draws.
long gDraws = 0;
decltype(epoxy_glBegin) gRealBegin = nullptr;
decltype(epoxy_glDrawArrays) gRealDrawArrays = nullptr;
void GLAPIENTRY CountingBegin(GLenum mode) {
    ++gDraws;
    gRealBegin(mode);
}
void GLAPIENTRY CountingDrawArrays(GLenum mode, GLint first, GLsizei count) {
    ++gDraws;
    gRealDrawArrays(mode, first, count);
}

struct TrackValue {
    DemoTrack track;
    float value;
};

// Frames of the real run folder from track values held in memory: one step
// key per track, every track not given at 0.
class FramePixelsTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(chdir(RUN_FOLDER), 0) << RUN_FOLDER;
        SessionOptions options;
        options.program = "FramePixelsTest";
        options.window = SESSION_WINDOWED;
        options.width = kWidth;
        options.height = kHeight;
        options.music = false;
        ASSERT_EQ(mSession.Open(options), 0);
        for (int i = 0; i < TRACK_COUNT; ++i) {
            mTracks[i].name = const_cast<char*>(kTrackNames[i]);
            mTracks[i].keys = &mKeys[i];
            mTracks[i].num_keys = 1;
        }
        // Epoxy's pointers start at stubs that resolve on the first call, so
        // each is called once before it is swapped.
        glBegin(GL_QUADS);
        glEnd();
        glDrawArrays(GL_TRIANGLES, 0, 0);
        gRealBegin = epoxy_glBegin;
        gRealDrawArrays = epoxy_glDrawArrays;
        epoxy_glBegin = CountingBegin;
        epoxy_glDrawArrays = CountingDrawArrays;
    }

    void TearDown() override {
        epoxy_glBegin = gRealBegin;
        epoxy_glDrawArrays = gRealDrawArrays;
        mSession.Close();
    }

    void SetValues(const std::vector<TrackValue>& values) {
        for (int i = 0; i < TRACK_COUNT; ++i) {
            mKeys[i] = {0, 0.0f, KEY_STEP};
            mResources.tracks[i] = &mTracks[i];
        }
        for (const TrackValue& v : values) {
            mKeys[v.track].value = v.value;
        }
    }

    // One frame; the pixels it leaves and how many primitives it drew.
    std::vector<uint8_t> Frame(FrameDrawing drawing, long* draws) {
        cRenderer* renderer = tzm::tSingleton<cRenderer>::GetSingleton();
        tzm::cColor grey(0.2f, 0.3f, 0.4f, 1.0f);
        renderer->BeginScene();
        renderer->Clear(grey);
        gDraws = 0;
        DrawDemoFrame(mResources, mPhases, 10.0, 1.7, drawing);
        *draws = gDraws;
        renderer->EndScene();
        return testsupport::ReadBackBufferRGB(kWidth, kHeight);
    }

    DemoSession mSession;
    DemoResources& mResources = mSession.Resources();
    TunnelPhases mPhases;
    sync_track mTracks[TRACK_COUNT] = {};
    track_key mKeys[TRACK_COUNT] = {};
};

// Meshes and a tunnel on screen, for the cases that hide them.
const std::vector<TrackValue> kBusyScene = {
    {TRACK_TUNNEL_MOVE, 5.3f},    {TRACK_TUNNEL_VARIATION, 2.0f}, {TRACK_TUNNEL_TEXTURE, 1.0f},
    {TRACK_HAT_VISIBLE, 1.0f},    {TRACK_HAT_Y, -0.3f},           {TRACK_HAT_Z, -3.5f},
    {TRACK_KOV_VISIBLE, 1.0f},    {TRACK_WOBBLE_VISIBLE, 1.0f},   {TRACK_WOBBLE_Z, -3.0f},
    {TRACK_WOBBLE_PARAM1, 2.0f},  {TRACK_WOBBLE_PARAM2, 3.0f},    {TRACK_KOVIMAGE_VISIBLE, 0.6f},
    {TRACK_OVERLAY_INDEX, -1.0f},
};

std::vector<TrackValue> Busy(std::vector<TrackValue> extra) {
    std::vector<TrackValue> values = kBusyScene;
    values.insert(values.end(), extra.begin(), extra.end());
    return values;
}

} // namespace

TEST_F(FramePixelsTest, RulesGiveTheSamePixelsAsDrawingEveryLayer) {
    struct Case {
        const char* what;
        std::vector<TrackValue> values;
        bool fewerDraws; // some layer is skipped
    };
    const Case cases[] = {
        {"no track at all: page 0 at alpha 0, noise and fades at 0", {}, true},
        {"busy scene, nothing hidden",
         Busy({{TRACK_FADE_FG_NOISE, 0.3f},
               {TRACK_FADE_BG_WHITE, 0.2f},
               {TRACK_FADE_FG_BLACK, 0.1f}}),
         false},
        {"noise, fades and overlay at alpha 0 and below",
         Busy({{TRACK_OVERLAY_INDEX, 14.0f},
               {TRACK_OVERLAY_ALPHA, -0.5f},
               {TRACK_FADE_FG_NOISE, -0.2f},
               {TRACK_FADE_BG_WHITE, 0.0f},
               {TRACK_FADE_FG_BLACK, -1.0f}}),
         true},
        {"black fade at 1", Busy({{TRACK_FADE_FG_BLACK, 1.0f}, {TRACK_FADE_FG_NOISE, 0.5f}}), true},
        {"black fade above 1", Busy({{TRACK_FADE_FG_BLACK, 2.5f}}), true},
        {"white fade at 1 under the vignette and a half black fade",
         Busy({{TRACK_FADE_BG_WHITE, 1.0f}, {TRACK_FADE_FG_BLACK, 0.4f}}), true},
        {"sepia backdrop at alpha 1, darkened, over the scene",
         Busy({{TRACK_OVERLAY_INDEX, 9.0f},
               {TRACK_OVERLAY_COLOUR, 0.6f},
               {TRACK_OVERLAY_ALPHA, 1.0f},
               {TRACK_FADE_FG_NOISE, 0.4f}}),
         true},
        {"sepia backdrop at alpha 0.99 hides nothing",
         Busy({{TRACK_OVERLAY_INDEX, 9.0f},
               {TRACK_OVERLAY_COLOUR, 1.0f},
               {TRACK_OVERLAY_ALPHA, 0.99f},
               {TRACK_FADE_FG_NOISE, 0.4f},
               {TRACK_FADE_BG_WHITE, 0.3f},
               {TRACK_FADE_FG_BLACK, 0.2f}}),
         false},
        {"scrolling background over the tunnel", Busy({{TRACK_BGIMAGE_TYPE, 1.0f}}), true},
        {"streaks over the tunnel, buildings over both",
         Busy({{TRACK_BGIMAGE_TYPE, 2.0f}, {TRACK_FGIMAGETYPE, 1.0f}}), true},
        {"page without backdrop at alpha 1 over the scene",
         Busy({{TRACK_OVERLAY_INDEX, 13.0f},
               {TRACK_OVERLAY_COLOUR, 1.0f},
               {TRACK_OVERLAY_ALPHA, 1.0f},
               {TRACK_FADE_FG_NOISE, 0.3f},
               {TRACK_FADE_BG_WHITE, 0.2f},
               {TRACK_FADE_FG_BLACK, 0.1f}}),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetValues(c.values);
        long everyDraws = 0;
        long visibleDraws = 0;
        mPhases = TunnelPhases();
        const std::vector<uint8_t> every = Frame(DRAW_EVERYTHING, &everyDraws);
        const TunnelPhases afterEvery = mPhases;
        mPhases = TunnelPhases();
        const std::vector<uint8_t> visible = Frame(DRAW_VISIBLE, &visibleDraws);
        EXPECT_TRUE(every == visible) << "the rules changed the picture";
        if (c.fewerDraws) {
            EXPECT_LT(visibleDraws, everyDraws);
        } else {
            EXPECT_EQ(visibleDraws, everyDraws);
        }
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(mPhases.tunnelMin[i], afterEvery.tunnelMin[i]);
        }
    }
}

// A tunnel hidden for a frame still moves its ring phase on, so the frame
// after it, with the tunnel in sight again, is the same as if it had drawn.
TEST_F(FramePixelsTest, HiddenTunnelKeepsItsRingPhaseMoving) {
    const std::vector<TrackValue> hidden = {{TRACK_TUNNEL_MOVE, 5.3f},
                                            {TRACK_TUNNEL_VARIATION, 0.0f},
                                            {TRACK_OVERLAY_INDEX, -1.0f},
                                            {TRACK_FADE_FG_BLACK, 1.0f}};
    const std::vector<TrackValue> seen = {
        {TRACK_TUNNEL_MOVE, 5.6f}, {TRACK_TUNNEL_VARIATION, 0.0f}, {TRACK_OVERLAY_INDEX, -1.0f}};
    std::vector<uint8_t> next[2];
    const FrameDrawing drawings[2] = {DRAW_EVERYTHING, DRAW_VISIBLE};
    for (int i = 0; i < 2; ++i) {
        long draws = 0;
        mPhases = TunnelPhases();
        SetValues(hidden);
        Frame(drawings[i], &draws);
        EXPECT_FLOAT_EQ(mPhases.tunnelMin[0], NextTunnelMin(5.3f));
        SetValues(seen);
        next[i] = Frame(drawings[i], &draws);
    }
    EXPECT_TRUE(next[0] == next[1]);
}

// --- the mesh pass of captures ---

namespace {

// A hidden, multisampled session of the real run folder: the mesh pass copies
// in and resolves only the pixels its meshes can reach, or (the reference)
// the whole frame.
class MeshPassTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(chdir(RUN_FOLDER), 0) << RUN_FOLDER;
        for (int i = 0; i < TRACK_COUNT; ++i) {
            mTracks[i].name = const_cast<char*>(kTrackNames[i]);
            mTracks[i].keys = &mKeys[i];
            mTracks[i].num_keys = 1;
        }
    }

    // The frames of each scene, drawn by a session of its own.
    std::vector<std::vector<uint8_t>> Frames(bool wholeFrame,
                                             const std::vector<std::vector<TrackValue>>& scenes) {
        SessionOptions options;
        options.program = "MeshPassTest";
        options.window = SESSION_HIDDEN;
        options.width = kWidth;
        options.height = kHeight;
        options.music = false;
        options.samples = 4;
        options.wholeFrameMeshPass = wholeFrame;
        DemoSession session;
        std::vector<std::vector<uint8_t>> frames;
        EXPECT_EQ(session.Open(options), 0);
        if (!session.IsOpen()) {
            return frames;
        }
        for (const std::vector<TrackValue>& scene : scenes) {
            for (int i = 0; i < TRACK_COUNT; ++i) {
                mKeys[i] = {0, 0.0f, KEY_STEP};
                session.Resources().tracks[i] = &mTracks[i];
            }
            for (const TrackValue& v : scene) {
                mKeys[v.track].value = v.value;
            }
            // Each scene from fresh ring phases.
            DemoPlayer player(session);
            player.Draw(10.0, 1.7);
            std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 3);
            glFinish();
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
            frames.push_back(pixels);
        }
        session.Close();
        return frames;
    }

    sync_track mTracks[TRACK_COUNT] = {};
    track_key mKeys[TRACK_COUNT] = {};
};

} // namespace

// The meshes' bounds leave out no pixel they draw: each scene's frame is the
// same, byte for byte, as with the whole frame through the pass.
TEST_F(MeshPassTest, BoundsGiveTheSamePixelsAsTheWholeFrame) {
    const std::vector<TrackValue> tunnel = {{TRACK_TUNNEL_MOVE, 5.3f},
                                            {TRACK_TUNNEL_VARIATION, 1.0f},
                                            {TRACK_TUNNEL_TEXTURE, 2.0f},
                                            {TRACK_OVERLAY_INDEX, -1.0f}};
    auto with = [&tunnel](std::vector<TrackValue> extra) {
        extra.insert(extra.end(), tunnel.begin(), tunnel.end());
        return extra;
    };
    struct Scene {
        const char* what;
        std::vector<TrackValue> values;
    };
    const Scene scenes[] = {
        {"every mesh", kBusyScene},
        {"a small hat far off", with({{TRACK_HAT_VISIBLE, 1.0f}, {TRACK_HAT_Z, -14.0f}})},
        {"the hat half out at the left edge",
         with({{TRACK_HAT_VISIBLE, 1.0f}, {TRACK_HAT_X, -3.2f}, {TRACK_HAT_Z, -4.0f}})},
        {"the box at the top right corner, at its widest", with({{TRACK_WOBBLE_VISIBLE, 1.0f},
                                                                 {TRACK_WOBBLE_X, 4.5f},
                                                                 {TRACK_WOBBLE_Y, 2.4f},
                                                                 {TRACK_WOBBLE_Z, -6.0f},
                                                                 {TRACK_WOBBLE_PARAM1, 0.0f},
                                                                 {TRACK_WOBBLE_PARAM2, 0.0f}})},
        {"the letters alone", with({{TRACK_KOV_VISIBLE, 1.0f}, {TRACK_KOV_K_Y, 35.0f}})},
        {"the hat through the eye's plane",
         with({{TRACK_HAT_VISIBLE, 1.0f}, {TRACK_HAT_Z, -0.2f}})},
        {"the box behind the eye", with({{TRACK_WOBBLE_VISIBLE, 1.0f}, {TRACK_WOBBLE_Z, 6.0f}})},
    };
    std::vector<std::vector<TrackValue>> values;
    for (const Scene& scene : scenes) {
        values.push_back(scene.values);
    }
    const std::vector<std::vector<uint8_t>> whole = Frames(true, values);
    const std::vector<std::vector<uint8_t>> bounded = Frames(false, values);
    ASSERT_EQ(whole.size(), values.size());
    ASSERT_EQ(bounded.size(), values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        EXPECT_TRUE(whole[i] == bounded[i]) << scenes[i].what;
    }
    // The scenes are not all alike: the meshes show.
    EXPECT_FALSE(whole[1] == whole[2]);
}
