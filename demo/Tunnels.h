#pragma once
// The three tunnel effects: an endless winding tube of textured, coloured,
// spinning squares, drawn in immediate mode in the renderer's perspective
// projection. The position along the tube comes only from the caller (the
// track "tunnel:move"); each variant keeps its own ring phase between calls so
// that rings glide towards the viewer instead of jumping. The phases belong to
// the caller (the demo keeps them in its resources), so a tool or test can
// draw from a known phase. Rings fade out as they come within two units of
// the viewer, so that a passing ring never blinks.
//
// Main thread, GL context current; the renderer and texture manager must exist.
// Each call sets all the state it draws with: no program, blending on with
// (SRC_ALPHA, ONE_MINUS_SRC_ALPHA), the alpha test dropping fragments at alpha
// 0, depth function GL_ALWAYS with depth writes off, texturing on, the
// model-view matrix from the identity. What it leaves
// behind is not part of its contract.

// One textured square of half-size s at the model-view origin, in z = 0.
void DrawQuad(float s);

// The near end of each variant's ring sweep (its tunnel_min), 0 at start.
struct TunnelPhases {
    float tunnelMin[3] = {0.0f, 0.0f, 0.0f};
};

// Each draws with its own entry of phases and then moves it on.
void Tunnel1(TunnelPhases& phases, int texture, float p);
void Tunnel2(TunnelPhases& phases, int texture, float p);
void Tunnel3(TunnelPhases& phases, int texture, float p);

// The near end of the next sweep after a call at position p: -p plus the
// whole number that brings it to at least -1 (for p > 1). Computed directly
// so that a large p costs no loop.
float NextTunnelMin(float p);

// The tube's centre line at position u, before a variant's factors (x, y).
// Public so that the benchmark can time the path math apart from GL.
float TunnelPathX(float u);
float TunnelPathY(float u);
