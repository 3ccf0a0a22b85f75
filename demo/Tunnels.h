#pragma once
// The three tunnel effects: an endless winding tube of textured, coloured,
// spinning squares, drawn in immediate mode in the renderer's perspective
// projection. The position along the tube comes only from the caller (the
// track "tunnel:move"); each variant keeps its own ring phase between calls so
// that rings glide towards the viewer instead of jumping.
//
// Main thread, GL context current; the renderer and texture manager must exist.
// They leave behind: the view shift on the model-view matrix, depth function
// GL_ALWAYS, depth writes off, texturing and blending on, the last colour.

// One textured square of half-size s at the model-view origin, in z = 0.
void DrawQuad(float s);

void Tunnel1(int texture, float p);
void Tunnel2(int texture, float p);
void Tunnel3(int texture, float p);

// The near end of the next sweep after a call at position p: -p plus the
// whole number that brings it to at least -1 (for p > 1). Computed directly
// so that a large p costs no loop.
float NextTunnelMin(float p);

// The tube's centre line at position u, before a variant's factors (x, y).
// Public so that the benchmark can time the path math apart from GL.
float TunnelPathX(float u);
float TunnelPathY(float u);

// The ring phase of each variant (its tunnel_min), for tests and tools that
// render from a known state.
float TunnelPhase(int variant);
void SetTunnelPhase(int variant, float tunnelMin);
