#pragma once
// The layers of a demo frame, each one function that draws from the values the
// timeline read for it. Main thread, GL context current, resources loaded.
//
// Each layer sets every piece of GL state it draws with: program, blending and
// its function, the alpha test, depth test, depth writes and depth function, texturing, colour
// and the model-view matrix. So it draws the same pixels whatever was drawn
// before it, and a layer can be moved, skipped or added without changing the
// others. What a layer leaves behind is not part of its contract. The
// projection is the renderer's: every renderer call leaves the perspective
// loaded.
#include "FramePlan.h"
#include "MeshBounds.h"
#include "Resources.h"

// variation 0 to 2 picks Tunnel1 to Tunnel3 and texture 0 to 2 the tunnel
// texture; anything else draws nothing. Moves the variant's ring phase on.
void DrawTunnelLayer(const DemoResources& resources, TunnelPhases& phases, int variation,
                     int texture, float move);
// Moves the ring phase on exactly as DrawTunnelLayer would, without drawing:
// for a frame whose tunnel is hidden, so that the next frames are unchanged.
void AdvanceTunnelLayer(TunnelPhases& phases, int variation, int texture, float move);

// The blurred-motion background. mode 1: half the image, scrolling sideways at
// 0.1 image widths a second; mode 2: one column stretched over the screen,
// drifting at 0.01. Any other mode draws nothing. The full-screen layers take
// how to draw (FramePlan.h): LAYER_OPAQUE writes without blending, for an
// opaque image at full alpha; LAYER_SKIPPED draws nothing.
void DrawBackgroundLayer(const DemoResources& resources, int mode, double t,
                         LayerDrawing drawing = LAYER_BLENDED);

// The hat at (x, y, z), spun about Y at 100 degrees a second.
void DrawHatLayer(const DemoResources& resources, float x, float y, float z, double t);

// Degrees: the first and third letters turn about X then Y, the second about X.
struct LetterAngles {
    float kx, ky, oy, vx, vy;
};
void DrawLettersLayer(const DemoResources& resources, const LetterAngles& angles);

struct WobbleValues {
    float x, y, z;        // position
    float param1, param2; // waves across x and y
    float time;           // moves the waves
};
// Deforms and lights the box for the frame: what DeformWobbleBox then
// LightWobbleBox write, bit for bit, with the light put on as the normals
// are written.
// The frame calls it before it takes the mesh bounds and draws the box.
void ShapeWobbleBox(DemoResources& resources, const WobbleValues& values, double t);
// Draws the box as ShapeWobbleBox left it, at its position, spun about Y at
// 40 degrees a second.
void DrawWobbleLayer(const DemoResources& resources, const WobbleValues& values, double t);

// Deforms the wobble box from its rest shape and rewrites its render object in
// place: nothing is allocated.
void DeformWobbleBox(DemoResources& resources, float p1, float p2, float w);

// Lights the deformed box for a spin of degrees about Y: its colours, scaled
// by a fixed light from its current normals, go into the render object. On
// the CPU, so every GL the demo runs on shades it alike.
void LightWobbleBox(DemoResources& resources, float degrees);

// Light the hat and the letters as the box is lit (LightWobbleBox), turned as
// their layers turn them: the light stays with the viewer. Their colours, scaled
// from their own, go into their render objects; the frame calls these
// before it draws them.
void LightHat(DemoResources& resources, float x, float y, float z, double t);
void LightLetters(DemoResources& resources, const LetterAngles& angles);

// Each mesh layer's points as it places them this frame (MeshBounds.h): the
// hat, the three letters, and the box as ShapeWobbleBox left it. The points
// are the resources' own.
MeshPoints HatPoints(const DemoResources& resources, float x, float y, float z, double t);
void LetterPoints(const DemoResources& resources, const LetterAngles& angles, MeshPoints meshes[3]);
MeshPoints WobblePoints(const DemoResources& resources, const WobbleValues& values, double t);

// The logo centred on the canvas at the given alpha.
void DrawLogoLayer(const DemoResources& resources, float alpha);

// Overlay page index (0 to 24; pages 5 to 12 over the sepia background; any
// other index draws nothing), darkened by colour and faded by alpha; the
// backdrop and the page each drawn as told.
void DrawOverlayLayer(const DemoResources& resources, int index, float colour, float alpha,
                      LayerDrawing backdrop = LAYER_BLENDED, LayerDrawing page = LAYER_BLENDED);

// The buildings strip, scrolling sideways at a quarter of its width a second.
void DrawBuildingsLayer(const DemoResources& resources, double t,
                        LayerDrawing drawing = LAYER_BLENDED);

// The noise program over the whole screen at the given strength.
void DrawNoiseLayer(const DemoResources& resources, float strength, double t);

// A full-screen colour: the white and the black fade.
void DrawFadeLayer(float r, float g, float b, float alpha, LayerDrawing drawing = LAYER_BLENDED);

// The vignette, centred across the canvas at its top.
void DrawVignetteLayer(const DemoResources& resources);

// --- the renderer's effects over the finished frame (EffectLayers.cpp) ---
// Each copies the frame drawn so far (cRenderer::CopyFrame) and draws the
// effect of it over the frame without blending, so that at strengths near 0
// the picture is nearly the frame itself; the timeline draws them after the
// last layer above, and only above 0.

// The zooming feedback blur added to the frame: strength 0 to 1 scales what
// is added (1 about doubles the light), zoom is the first zoom step beyond 1.
void DrawBlurLayer(float strength, float zoom);
// Rows moved sideways by the renderer's wave: strength 1 moves them by up
// to about 48 canvas pixels; the wave jumps to a new phase at every row of
// the music, as a bad signal does.
void DrawDistortLayer(float strength, double row);
// The red copy of the frame moved left and the blue one right, canvas pixels
// apart (whole window pixels, so a still picture stays sharp).
void DrawSplitLayer(float canvasPixels);
