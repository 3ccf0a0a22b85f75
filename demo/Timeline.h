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

// row: the music row; t: the frame time in seconds, which drives the free
// running motions (scrolling, spinning, the noise).
void DrawDemoFrame(DemoResources& resources, double row, double t);

// The whole number of a track value: truncation toward zero, with values
// outside the 32-bit range (or NaN) mapped to a defined result instead of
// undefined behaviour.
int WholeNumber(float value);
