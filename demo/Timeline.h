#pragma once
// One drawn frame of the demo: evaluates the tracks at the music row and draws
// the layers in their fixed order (tunnel, background, hat, letters, wobble
// box, logo, overlay, buildings, noise, white fade, vignette, black fade).
// Called between BeginScene + Clear and EndScene + Present, by the demo and by
// the offline renderer alike. Main thread, GL context current.
//
// The one state carried from a frame to the next, the tunnels' ring phases,
// is the caller's (the player's); the resources hold the wobble box's vertices
// and render object, which every frame that shows the box rewrites whole.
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
void DrawDemoFrame(DemoResources& resources, TunnelPhases& phases, double row, double t,
                   FrameDrawing drawing = DRAW_VISIBLE, MeshPass* meshPass = nullptr);

// Moves the ring phases on exactly as drawing the frame at row would, without
// drawing: the one tunnel the frame shows, if any, takes the phase that
// follows its move.
void SkipDemoFrame(const DemoResources& resources, TunnelPhases& phases, double row);

// Sets every variant's ring phase as if a frame had been drawn at
// previousRow (each variant as if it had been the one drawn): what a frame
// at a row after previousRow finds when it follows on from that frame.
void WarmUpTunnels(const DemoResources& resources, TunnelPhases& phases, double previousRow);

// The whole number of a track value: truncation toward zero, with values
// outside the 32-bit range (or NaN) mapped to a defined result instead of
// undefined behaviour.
int WholeNumber(float value);
