#pragma once
// Which layers of a frame can be seen, decided from the frame's track values
// and the opacity of the images before anything is drawn. No GL: the rules
// are plain data in, plain data out.
//
// A layer is skipped when it cannot change a pixel: its alpha is 0 or less
// (colours are clamped, so a negative alpha is 0), or an opaque full-screen
// layer drawn later covers it. A full-screen layer is opaque when its colour
// alpha is 1 or more and its image (if any) has no texel below full alpha;
// it is then drawn without blending, which writes the same bytes as blending
// at alpha 1 without reading the framebuffer. A NaN value is never taken for
// 0 or 1: the layer draws, blended, as it always did.
//
// Sprites (logo, vignette), meshes and tunnels never count as covering: they
// are translucent or do not fill the screen. The effects over the finished
// frame (blur, distortion, colour split) come after every layer and read the
// frame itself: nothing covers them, and they cover nothing. Like the logo,
// each draws only above 0, so a NaN draws none of them.

// How one layer is drawn.
enum LayerDrawing {
    LAYER_SKIPPED, // not drawn at all
    LAYER_BLENDED, // blended over what is there
    LAYER_OPAQUE,  // written without blending: it hides everything under it
};

// The frame's values as the timeline reads them from the tracks.
struct FrameValues {
    int tunnelVariation = 0; // 0 to 2 draw a tunnel
    int tunnelTexture = 0;   // 0 to 2 draw a tunnel
    int backgroundMode = 0;  // 1 and 2 draw the background
    bool hat = false;
    bool letters = false;
    bool wobble = false;
    float logoAlpha = 0.0f; // drawn above 0
    int overlayIndex = -1;  // 0 to 24 draw a page; 5 to 12 over the sepia backdrop
    float overlayAlpha = 0.0f;
    bool buildings = false;
    float noise = 0.0f;
    float whiteFade = 0.0f;
    float blackFade = 0.0f;
    // The renderer's effects over the finished frame, each drawn above 0.
    float split = 0.0f;
    float blur = 0.0f;
    float distort = 0.0f;
};

// Which of the frame's full-screen images have no translucent texel: the
// blurred background, the sepia backdrop, the overlay page the frame shows
// and the buildings strip.
struct FrameOpacity {
    bool background = false;
    bool backdrop = false;
    bool page = false;
    bool buildings = false;
};

struct FramePlan {
    LayerDrawing tunnel = LAYER_SKIPPED;
    LayerDrawing background = LAYER_SKIPPED;
    LayerDrawing hat = LAYER_SKIPPED;
    LayerDrawing letters = LAYER_SKIPPED;
    LayerDrawing wobble = LAYER_SKIPPED;
    LayerDrawing logo = LAYER_SKIPPED;
    LayerDrawing backdrop = LAYER_SKIPPED; // the sepia under pages 5 to 12
    LayerDrawing page = LAYER_SKIPPED;
    LayerDrawing buildings = LAYER_SKIPPED;
    LayerDrawing noise = LAYER_SKIPPED;
    LayerDrawing whiteFade = LAYER_SKIPPED;
    LayerDrawing vignette = LAYER_SKIPPED;
    LayerDrawing blackFade = LAYER_SKIPPED;
    LayerDrawing blur = LAYER_SKIPPED;
    LayerDrawing distort = LAYER_SKIPPED;
    LayerDrawing split = LAYER_SKIPPED;
};

// Only what can be seen, opaque layers without blending.
FramePlan PlanVisibleLayers(const FrameValues& values, const FrameOpacity& opacity);

// Every layer the values switch on, blended: the frame as it was drawn
// before the rules, kept to check them against.
FramePlan PlanEveryLayer(const FrameValues& values);

// How many layers a plan draws; for tests and figures.
int CountDrawnLayers(const FramePlan& plan);
