/*
 * Draws the shared look of the generated pictures: loads the five DejaVu faces, sets styled text
 * lines and paints the deco ornaments (panels, sunbursts, lozenges, dividers). Each drawing
 * routine builds a coverage Mask, with FillPolygon or FillRect or from the font, and composites it
 * onto the Image in a flat colour or a per-pixel colour callback. DrawText renders a padded
 * TextMask through Font::Render and places it so the baseline lands at y. DecoPanel and Divider
 * reuse Lozenge for their centre marks.
 */
#include "Style.h"

#include <cmath>

namespace assetgen {

namespace {

const float kPi = 3.14159265358979f;

std::string FontPath(const char* file) {
    return std::string("/usr/share/fonts/truetype/dejavu/") + file;
}

// Brass: a vertical gradient with a bright band just above the middle, as
// light catches polished metal.
Rgba Brass(float t) {
    // The gradient runs gold to light over t 0..0.42, light to dark over the narrow 0.42..0.5
    // band, then dark back to gold by the baseline at t 1.
    const Rgba light = Hex(palette::kGoldLight);
    const Rgba gold = Hex(palette::kGold);
    const Rgba dark = Hex(palette::kGoldDark);
    if (t < 0.42f) {
        return Mix(gold, light, SmoothStep(0.0f, 0.42f, t));
    }
    if (t < 0.5f) {
        return Mix(light, dark, SmoothStep(0.42f, 0.5f, t));
    }
    return Mix(dark, gold, SmoothStep(0.5f, 1.0f, t));
}

} // namespace

bool Fonts::Load() {
    // The && chain stops at the first face that fails to load, so the later faces are not read and
    // the caller gets false.
    return sans.Load(FontPath("DejaVuSans.ttf")) &&
           sansBold.Load(FontPath("DejaVuSans-Bold.ttf")) &&
           serif.Load(FontPath("DejaVuSerif.ttf")) &&
           serifBold.Load(FontPath("DejaVuSerif-Bold.ttf")) &&
           mono.Load(FontPath("DejaVuSansMono-Bold.ttf"));
}

float DrawText(Image& image, const Font& font, const std::string& text, float x, float y,
               float size, TextStyle style, Align align, float tracking) {
    // The mask margin grows with the size so outlines, blurs and drops fit, e.g. size 64 gives pad
    // 16, and anything under 32 gets the floor of 8.
    const int pad = std::max(8, static_cast<int>(size * 0.25f));
    TextMask run = font.Render(text, size, tracking, pad);
    float left = x;
    if (align == Align::kCentre) {
        left = x - run.advance * 0.5f;
    } else if (align == Align::kRight) {
        left = x - run.advance;
    }
    // Subtracting pad cancels the mask's left margin, so the pen origin, not the mask edge, lands
    // at left.
    const int dx = static_cast<int>(std::lround(left)) - pad;
    // run.baseline is the baseline's row inside the mask, padding included, so this puts that row
    // on y.
    const int dy = static_cast<int>(std::lround(y)) - run.baseline;
    const Mask& glyphs = run.mask;
    // The cap height, roughly, for the brass gradient.
    const float top = y - size * 0.74f;
    const float bottom = y;

    // Each case composites back to front: shadow or second impression first, the glyphs last so
    // they sit on top.
    switch (style) {
    case TextStyle::kBrass: {
        // For size 100 this gives a 5-pixel rim, a shadow blurred by 10 and dropped 6 pixels right
        // and down.
        const int outline = std::max(2, static_cast<int>(size * 0.05f));
        Mask rim = Grow(glyphs, outline);
        Mask shadow = rim;
        Blur(shadow, outline * 2);
        const int drop = std::max(3, static_cast<int>(size * 0.06f));
        image.Composite(shadow, dx + drop, dy + drop, Hex(palette::kInk, 0.75f));
        image.Composite(rim, dx, dy, Hex(palette::kInk));
        image.Composite(glyphs, dx, dy,
                        [&](int, int py) { return Brass(Clamp01((py - top) / (bottom - top))); });
        break;
    }
    case TextStyle::kCream: {
        // The shadow is grown and blurred, then drawn 2 right and 3 down, so its soft edge shows
        // around the cream glyphs.
        Mask shadow = Grow(glyphs, 2);
        Blur(shadow, 4);
        image.Composite(shadow, dx + 2, dy + 3, Hex(palette::kInk, 0.9f));
        image.Composite(glyphs, dx, dy, Hex(palette::kCream));
        break;
    }
    case TextStyle::kLetterpress: {
        // Two impressions slightly out of register, the way a two-colour
        // poster press leaves them.
        const int offset = std::max(2, static_cast<int>(size * 0.045f));
        image.Composite(glyphs, dx + offset, dy + offset, Hex(palette::kCrimson, 0.85f));
        image.Composite(glyphs, dx, dy, [&](int px, int py) {
            // Uneven ink: a little paper shows through the big letters.
            const float grain = Fbm(px * 0.08f, py * 0.08f, 77u, 3);
            return Hex(palette::kSepiaInk, 0.88f + 0.12f * grain);
        });
        break;
    }
    case TextStyle::kInkPlain:
        image.Composite(glyphs, dx, dy, Hex(palette::kSepiaInk, 0.92f));
        break;
    }
    return run.advance;
}

// On paper the panel is only the rules and lozenges in sepia ink; otherwise it also gets a
// translucent ink-to-plum fill and gold rules.
void DecoPanel(Image& image, float x0, float y0, float x1, float y1, bool onPaper) {
    const Rgba rule = onPaper ? Hex(palette::kSepiaInk, 0.9f) : Hex(palette::kGold);
    const float step = 14.0f;
    // The stepped outline: each corner cut in two steps.
    auto stepped = [&](float inset) {
        // a, b, c and d are the inset left, top, right and bottom edges.
        const float a = x0 + inset, b = y0 + inset, c = x1 - inset, d = y1 - inset;
        const float s = step, t = step * 2.0f;
        // The 20 points walk clockwise in screen space from the top edge, each corner stepping in
        // by 14 and 28 pixels, so the notches are two 14-pixel stairs.
        return std::vector<Point>{{a + t, b},     {c - t, b},     {c - t, b + s}, {c - s, b + s},
                                  {c - s, b + t}, {c, b + t},     {c, d - t},     {c - s, d - t},
                                  {c - s, d - s}, {c - t, d - s}, {c - t, d},     {a + t, d},
                                  {a + t, d - s}, {a + s, d - s}, {a + s, d - t}, {a, d - t},
                                  {a, b + t},     {a + s, b + t}, {a + s, b + s}, {a + t, b + s}};
    };
    // A full-image mask, so polygon coordinates are image coordinates and the composite goes at 0,
    // 0.
    Mask fill(image.Width(), image.Height());
    FillPolygon(fill, stepped(0.0f));
    if (!onPaper) {
        image.Composite(fill, 0, 0, [&](int, int py) {
            const float t = Clamp01((py - y0) / (y1 - y0));
            return Mix(Hex(palette::kInk, 0.78f), Hex(palette::kPlum, 0.78f), t);
        });
    }
    // Two rules: a strong outer one and a fine inner one.
    for (int i = 0; i < 2; ++i) {
        // The outer rule spans insets 0 to 3 and the fine one 9 to 10.5, leaving a gap between
        // them.
        const float inset = i == 0 ? 0.0f : 9.0f;
        const float width = i == 0 ? 3.0f : 1.5f;
        const std::vector<Point> outer = stepped(inset);
        std::vector<Point> inner = stepped(inset + width);
        Mask ring(image.Width(), image.Height());
        // Reversing the inner outline makes the two contours run in opposite directions; the ring
        // is the band between them.
        std::reverse(inner.begin(), inner.end());
        FillPolygon(ring, {outer, inner});
        image.Composite(ring, 0, 0, rule);
    }
    const float cx = (x0 + x1) * 0.5f;
    // The lozenges sit at 4.5 pixels in from the top and bottom edges.
    Lozenge(image, cx, y0 + 4.5f, 9.0f, rule);
    Lozenge(image, cx, y1 - 4.5f, 9.0f, rule);
}

void Sunburst(Image& image, float cx, float cy, float r0, float r1, int rays, const Rgba& colour,
              float rotation) {
    Mask mask(image.Width(), image.Height());
    // Stepping by 2 fills every other wedge: with 24 rays, 12 filled wedges of 15 degrees each,
    // with equal gaps between.
    for (int i = 0; i < rays; i += 2) {
        const float a0 = rotation + 2.0f * kPi * i / rays;
        const float a1 = rotation + 2.0f * kPi * (i + 1) / rays;
        FillPolygon(mask, {{cx + std::cos(a0) * r0, cy + std::sin(a0) * r0},
                           {cx + std::cos(a0) * r1, cy + std::sin(a0) * r1},
                           {cx + std::cos(a1) * r1, cy + std::sin(a1) * r1},
                           {cx + std::cos(a1) * r0, cy + std::sin(a1) * r0}});
    }
    image.Composite(mask, 0, 0, [&](int px, int py) {
        // Rays fade out towards their tips.
        const float d = std::sqrt((px - cx) * (px - cx) + (py - cy) * (py - cy));
        return Rgba{colour.r, colour.g, colour.b,
                    colour.a * (1.0f - SmoothStep(r0, r1, d) * 0.85f)};
    });
}

void Lozenge(Image& image, float cx, float cy, float r, const Rgba& colour) {
    // The mask leaves 2 pixels of margin around the diamond, e.g. r 9 gives a 22-pixel square.
    const int size = static_cast<int>(r * 2.0f + 4.0f);
    Mask mask(size, size);
    const float c = size * 0.5f;
    // A diamond r tall each way and 0.7 r wide each way, so it is taller than wide.
    FillPolygon(mask, {{c, c - r}, {c + r * 0.7f, c}, {c, c + r}, {c - r * 0.7f, c}});
    // Offsetting by the mask's half size puts the diamond's centre on cx, cy.
    image.Composite(mask, static_cast<int>(std::lround(cx - c)),
                    static_cast<int>(std::lround(cy - c)), colour);
}

void Divider(Image& image, float cx, float y, float halfWidth, const Rgba& colour) {
    Mask mask(image.Width(), image.Height());
    // The upper rules are 1.5 pixels thick and stop 18 pixels either side of the centre, leaving
    // room for the lozenge of radius 10.
    FillRect(mask, cx - halfWidth, y - 3.0f, cx - 18.0f, y - 1.5f);
    FillRect(mask, cx + 18.0f, y - 3.0f, cx + halfWidth, y - 1.5f);
    // The lower rules are 1 pixel thick and 30 pixels shorter at each outer end than the upper
    // ones.
    FillRect(mask, cx - halfWidth + 30.0f, y + 1.5f, cx - 18.0f, y + 2.5f);
    FillRect(mask, cx + 18.0f, y + 1.5f, cx + halfWidth - 30.0f, y + 2.5f);
    image.Composite(mask, 0, 0, colour);
    Lozenge(image, cx, y, 10.0f, colour);
}

} // namespace assetgen
