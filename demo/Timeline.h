#pragma once
// One drawn frame of the demo: evaluates the tracks at the music row and draws
// the layers in their fixed order (tunnel, background, hat, letters, wobble
// box, logo, overlay, buildings, noise, white fade, vignette, black fade).
// Called between BeginScene + Clear and EndScene + Present, by the demo and by
// the offline renderer alike. Main thread, GL context current.
//
// State kept between frames lives in the resources: the wobble box's vertices
// and render object (rewritten on every frame that shows the box) and the
// tunnels' ring phases.
#include "Layers.h"
#include "Resources.h"

// Which layers a frame draws. DRAW_VISIBLE, what every program uses, draws
// only what can be seen (FramePlan.h); DRAW_EVERYTHING draws every layer the
// tracks switch on, blended, and is there to check the first against.
enum FrameDrawing { DRAW_VISIBLE, DRAW_EVERYTHING };

// Brackets the mesh layers (hat, letters, wobble box) of a frame that shows
// any of them: a capture draws them multisampled, so that their edges are
// smooth, without paying for multisampling on every full-screen layer.
class MeshPass {
  public:
    virtual ~MeshPass() = default;
    // meshes: the points of every mesh the frame draws, placed as they
    // draw; the pass need look no further. Null when their extent is unknown.
    virtual void Begin(const MeshPoints* meshes, int count) = 0;
    virtual void End() = 0;
};

// row: the music row; t: the frame time in seconds, which drives the free
// running motions (scrolling, spinning, the noise). Hidden layers are not
// drawn, but the tunnel's ring phase moves on all the same. meshPass may be
// null.
void DrawDemoFrame(DemoResources& resources, double row, double t,
                   FrameDrawing drawing = DRAW_VISIBLE, MeshPass* meshPass = nullptr);

// The whole number of a track value: truncation toward zero, with values
// outside the 32-bit range (or NaN) mapped to a defined result instead of
// undefined behaviour.
int WholeNumber(float value);
