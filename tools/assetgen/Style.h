#pragma once
// The house style of every generated picture: "brass and midnight", art deco
// on a night-time city. One palette and a handful of ornaments, so that the
// tunnel, the pages, the logo and the meshes read as one production.
#include "Canvas.h"
#include "Text.h"

namespace assetgen {

namespace palette {
const uint32_t kInk = 0x140E1C;       // night: backgrounds, outlines
const uint32_t kPlum = 0x3A2148;      // far buildings, panels
const uint32_t kGoldLight = 0xFFE7A3; // highlights
const uint32_t kGold = 0xF2B33D;      // the brass of every title
const uint32_t kGoldDark = 0x8C5A1C;  // shaded brass
const uint32_t kCrimson = 0xD62850;   // the one warm accent
const uint32_t kTeal = 0x36C2B4;      // the one cool accent, used sparingly
const uint32_t kCream = 0xF6EBD2;     // body text on dark
const uint32_t kPaper = 0xD9C29A;     // sepia paper
const uint32_t kSepiaInk = 0x3B2415;  // printing ink on paper
} // namespace palette

struct Fonts {
    Font sans;
    Font sansBold;
    Font serif;
    Font serifBold;
    Font mono;
    // Loads the DejaVu faces from their Debian folder; false (with a message
    // naming the file) when one is missing.
    bool Load();
};

enum class TextStyle {
    kBrass,       // brass gradient, ink outline and a drop shadow: over the tunnel
    kCream,       // plain cream with a soft shadow: body text over the tunnel
    kLetterpress, // sepia ink with an offset crimson second impression: on paper
    kInkPlain,    // sepia ink alone: small print on paper
};

enum class Align { kLeft, kCentre, kRight };

// Sets one line with its baseline at y; x is the left edge, the centre or the
// right edge of the line as align says. Returns the width of the line.
float DrawText(Image& image, const Font& font, const std::string& text, float x, float y,
               float size, TextStyle style, Align align = Align::kCentre, float tracking = 0.0f);

// A translucent night panel with a double brass rule and stepped deco corners:
// what the body text of the overlay pages sits on, readable over any tunnel.
void DecoPanel(Image& image, float x0, float y0, float x1, float y1, bool onPaper);
// Rays fanning out from a centre between two radii, alternate rays filled.
void Sunburst(Image& image, float cx, float cy, float r0, float r1, int rays, const Rgba& colour,
              float rotation = 0.0f);
// A small lozenge, the bullet and divider of every page.
void Lozenge(Image& image, float cx, float cy, float r, const Rgba& colour);
// A horizontal divider: two thin rules with a lozenge in the middle.
void Divider(Image& image, float cx, float y, float halfWidth, const Rgba& colour);

} // namespace assetgen
