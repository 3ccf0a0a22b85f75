#include "Backdrops.h"

#include <algorithm>
#include <cmath>

namespace assetgen {

namespace {

const float kPi = 3.14159265358979f;

// --- tunnel textures ---
// The tunnel modulates every square by a colour that changes with depth and
// blends it by alpha, so these are near-white patterns whose alpha carries the
// shape: the track's colours tint them, and the squares behind show through.

// 512, not 256: the nearest squares fill the screen, ten times magnified.
const int kTunnelSize = 512;
// The lattice's fine lines are what the eye follows as they sweep past, so
// its texture is four times as fine each way: a square filling the screen of
// a 1920 x 1080 display at full colour (two units away) has no texel wider
// than 2 pixels. Most of it is clear, so the file stays small.
const int kLatticeSize = 2048;

// A clear border: alpha 0 on the outermost texel, rising smoothly to the
// picture's own over texels. Drawn with linear filtering and clamped at the
// edge, each square's outline is then a soft alpha ramp wherever it lies,
// not the stair-stepped edge of the rasterised quad.
void ClearBorder(Image& tex, int texels) {
    const int w = tex.Width(), h = tex.Height();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int d = std::min(std::min(x, y), std::min(w - 1 - x, h - 1 - y));
            if (d < texels) {
                tex.At(x, y).a *=
                    SmoothStep(0.0f, static_cast<float>(texels), static_cast<float>(d));
            }
        }
    }
}

Rgba TunnelInk(float brightness, float alpha) {
    // A touch of brass in the white keeps the palette even under a grey tint.
    const Rgba white = Hex(0xFFFFFF);
    return {Mix(white, Hex(palette::kGoldLight), 0.35f).r * brightness,
            Mix(white, Hex(palette::kGoldLight), 0.35f).g * brightness,
            Mix(white, Hex(palette::kGoldLight), 0.35f).b * brightness, alpha};
}

// Stepped deco frames, square within square, with a lozenge at the centre.
Image SteppedFrames() {
    Image tex(kTunnelSize, kTunnelSize, {0, 0, 0, 0});
    tex.Shade([](int x, int y) {
        const float u = (x + 0.5f) / kTunnelSize * 2.0f - 1.0f;
        const float v = (y + 0.5f) / kTunnelSize * 2.0f - 1.0f;
        const float box = std::max(std::fabs(u), std::fabs(v));
        const float diamond = std::fabs(u) + std::fabs(v);
        // Bands of the square distance: bright rules with soft edges.
        const float bands = 0.5f + 0.5f * std::cos(box * 9.0f * kPi);
        // Thin rules and wide gaps: the near squares are large and dark, and
        // the bright far ones must show between their rules.
        float a = SmoothStep(0.8f, 0.95f, bands);
        a = std::max(a, 1.0f - SmoothStep(0.22f, 0.26f, diamond));
        // A bright outer rim, so each spinning square keeps its edge.
        a = std::max(a, SmoothStep(0.9f, 0.97f, box));
        const float glow = 0.75f + 0.25f * (1.0f - box);
        return TunnelInk(glow, Clamp01(a));
    });
    return tex;
}

// A sunburst fan: rays from the centre with a ring of studs.
Image RayFan() {
    Image tex(kTunnelSize, kTunnelSize, {0, 0, 0, 0});
    tex.Shade([](int x, int y) {
        const float u = (x + 0.5f) / kTunnelSize * 2.0f - 1.0f;
        const float v = (y + 0.5f) / kTunnelSize * 2.0f - 1.0f;
        const float r = std::sqrt(u * u + v * v);
        const float angle = std::atan2(v, u);
        const float rays = 0.5f + 0.5f * std::cos(angle * 24.0f);
        float a = SmoothStep(0.6f, 0.75f, rays) * SmoothStep(0.12f, 0.2f, r) *
                  (1.0f - SmoothStep(0.78f, 0.92f, r));
        // Studs on a ring.
        const float studAngle = std::fmod(angle + kPi + kPi / 12.0f, kPi / 6.0f) - kPi / 12.0f;
        const float sx = r * std::sin(studAngle);
        const float sy = r * std::cos(studAngle) - 0.86f;
        a = std::max(a, 1.0f - SmoothStep(0.035f, 0.05f, std::sqrt(sx * sx + sy * sy)));
        a = std::max(a, 1.0f - SmoothStep(0.07f, 0.1f, r));
        return TunnelInk(0.8f + 0.2f * (1.0f - r), Clamp01(a));
    });
    return tex;
}

// Chevrons and a lattice: four-fold symmetric, so it tiles and spins evenly.
Image ChevronLattice() {
    Image tex(kLatticeSize, kLatticeSize, {0, 0, 0, 0});
    tex.Shade([](int x, int y) {
        const float u = (x + 0.5f) / kLatticeSize;
        const float v = (y + 0.5f) / kLatticeSize;
        // Diagonal lattice lines, periodic in the tile.
        const float d1 = std::fabs(std::fmod(u + v + 10.0f, 0.25f) - 0.125f);
        const float d2 = std::fabs(std::fmod(u - v + 10.0f, 0.25f) - 0.125f);
        const float line = std::min(d1, d2);
        float a = 1.0f - SmoothStep(0.012f, 0.022f, line);
        // Filled lozenges at the lattice cells, every other one. The cells
        // are counted between the lines, where the fill has faded out; counted
        // from the lines' midpoints, the count changed across each lozenge
        // and cut it along a hard, stair-stepped diagonal.
        const int cell = static_cast<int>(std::floor((u + v) * 4.0f + 0.5f)) +
                         static_cast<int>(std::floor((u - v + 1.0f) * 4.0f + 0.5f));
        const float inner = std::min(d1, d2);
        if (cell % 2 == 0) {
            a = std::max(a, 0.55f * SmoothStep(0.06f, 0.04f, 0.125f - inner));
        }
        const float edge = std::max(std::fabs(u - 0.5f), std::fabs(v - 0.5f));
        a = std::max(a, SmoothStep(0.46f, 0.49f, edge));
        return TunnelInk(0.9f, Clamp01(a));
    });
    return tex;
}

// --- full-screen backgrounds ---

} // namespace

std::vector<NamedImage> MakeTunnelTextures() {
    std::vector<NamedImage> textures = {{"data/tunnel/tunnel1.png", SteppedFrames(), true},
                                        {"data/tunnel/tex6.png", RayFan(), true},
                                        {"data/tunnel/tex9.png", ChevronLattice(), true}};
    // Four texels of the 512 ones, as wide a part of the lattice's.
    for (NamedImage& texture : textures) {
        ClearBorder(texture.image, texture.image.Width() / 128);
    }
    return textures;
}

NamedImage MakeSepiaBackdrop() {
    // Stretched over the screen, so a smaller picture loses nothing and keeps
    // the PNG small; the grain is soft for the same reason.
    const int w = 1024, h = 576;
    Image paper(w, h, Hex(palette::kPaper));
    paper.Shade([](int x, int y) {
        const float u = x / static_cast<float>(w);
        const float v = y / static_cast<float>(h);
        const float blotch = Fbm(u * 6.0f, v * 3.5f, 11u, 4);
        const float fibre = Fbm(u * 40.0f, v * 160.0f, 23u, 2);
        Rgba c = Mix(Hex(palette::kPaper), Hex(0xC4A676), blotch * 0.8f);
        c = Mix(c, Hex(0xE8D7B4), (fibre - 0.5f) * 0.35f + 0.1f);
        // Scorched edges: darker towards the border, most in the corners.
        const float dx = std::fabs(u - 0.5f) * 2.0f;
        const float dy = std::fabs(v - 0.5f) * 2.0f;
        const float edge = std::pow(std::max(dx, dy), 6.0f) * 0.5f + (dx * dx * dy * dy) * 0.35f;
        c = Mix(c, Hex(0x7A4E28), Clamp01(edge + (blotch - 0.5f) * 0.2f));
        return c;
    });
    return {"data/sepia-bg.png", std::move(paper), false};
}

NamedImage MakeMotionStreaks() {
    // Every row is a smooth function of x that repeats over the width, so the
    // half-width window can scroll for ever; rows differ sharply from each
    // other, so one stretched column is a stack of horizontal streaks.
    const int w = 1024, h = 512;
    Image streaks(w, h, Hex(palette::kInk));
    const Rgba colours[] = {Hex(palette::kGold), Hex(palette::kCrimson), Hex(palette::kTeal),
                            Hex(palette::kGoldLight), Hex(palette::kPlum)};
    std::vector<Rgba> rowColour(h);
    std::vector<float> rowLevel(h);
    std::vector<uint32_t> rowSeed(h);
    Rng rng(1234u);
    for (int y = 0; y < h;) {
        // Streaks a few rows thick, a bright core fading to the edges.
        const int thickness = 2 + static_cast<int>(rng.Unit() * 14.0f);
        const Rgba colour = colours[rng.Next() % 5];
        const float level = rng.Unit() < 0.3f ? rng.Range(0.6f, 1.0f) : rng.Range(0.1f, 0.45f);
        const uint32_t seed = rng.Next();
        for (int i = 0; i < thickness && y < h; ++i, ++y) {
            const float t = (i + 0.5f) / thickness;
            rowColour[y] = colour;
            rowLevel[y] = level * (0.35f + 0.65f * std::sin(t * kPi));
            rowSeed[y] = seed;
        }
    }
    streaks.Shade([&](int x, int y) {
        const float u = x / static_cast<float>(w);
        // Periodic noise along the row: 8 cells over the width, wrapped.
        const float along = Fbm(u * 8.0f, 0.0f, rowSeed[y], 3, 8, 0);
        const float level = rowLevel[y] * (0.3f + 1.1f * along * along);
        const Rgba glow = Mix(Hex(palette::kInk), rowColour[y], Clamp01(level));
        // A faint vertical haze keeps the dark rows from being flat black.
        const float haze = 0.08f * (1.0f - std::fabs(y / static_cast<float>(h) - 0.5f) * 2.0f);
        return Mix(glow, Hex(palette::kPlum), haze);
    });
    return {"data/bgBlurredMotion_edit.png", std::move(streaks), false};
}

NamedImage MakeSkyline() {
    // Drawn as a full-screen quad that repeats sideways: buildings are laid out
    // on a circle of 1280 pixels (each also drawn one width to either side, so
    // that the one crossing the edge continues at the other) and the sky above
    // them is transparent.
    const int w = 1280, h = 720;
    Image strip(w, h, {0, 0, 0, 0});
    struct Layer {
        uint32_t seed;
        float minTop, maxTop;
        uint32_t body;
        float windowLight;
    };
    const Layer layers[] = {
        {5u, 330.0f, 520.0f, palette::kPlum, 0.35f},
        {9u, 430.0f, 600.0f, palette::kInk, 1.0f},
    };
    for (const Layer& layer : layers) {
        Rng rng(layer.seed);
        Mask shape(w, h);
        // Window grid per building, remembered for the lighting pass.
        struct Building {
            float x0, x1, top;
        };
        std::vector<Building> buildings;
        // The last building may run past the right edge: its copy one width
        // to the left then continues it at the left edge.
        float x = 0.0f;
        while (x < w) {
            const float width = rng.Range(60.0f, 150.0f);
            const float top = rng.Range(layer.minTop, layer.maxTop);
            buildings.push_back({x, x + width, top});
            x += width + rng.Range(0.0f, 14.0f);
        }
        for (const Building& b : buildings) {
            for (float shift : {0.0f, -static_cast<float>(w), static_cast<float>(w)}) {
                const float x0 = b.x0 + shift, x1 = b.x1 + shift;
                const float mid = (x0 + x1) * 0.5f, half = (x1 - x0) * 0.5f;
                // Deco setbacks: three tiers narrowing upwards, then a spire.
                FillRect(shape, x0, b.top + 60.0f, x1, h);
                FillRect(shape, mid - half * 0.75f, b.top + 25.0f, mid + half * 0.75f, h);
                FillRect(shape, mid - half * 0.45f, b.top, mid + half * 0.45f, h);
                FillPolygon(shape, {{mid - half * 0.12f, b.top},
                                    {mid, b.top - 55.0f},
                                    {mid + half * 0.12f, b.top}});
            }
        }
        strip.Composite(shape, 0, 0, [&](int, int py) {
            return Mix(Hex(layer.body), Hex(palette::kInk), Clamp01((py - 300.0f) / 420.0f) * 0.6f);
        });
        // Lit windows: small rectangles on a grid inside each building, lit by
        // hash so the pattern is stable, in three strengths of lamplight.
        const int kLevels = 3;
        std::vector<Mask> lit(kLevels, Mask(w, h));
        for (size_t i = 0; i < buildings.size(); ++i) {
            const Building& b = buildings[i];
            for (float wy = b.top + 80.0f; wy < h - 20.0f; wy += 22.0f) {
                for (float wx = b.x0 + 10.0f; wx + 8.0f < b.x1 - 8.0f; wx += 16.0f) {
                    const uint32_t cell =
                        static_cast<uint32_t>(wx) * 7919u + static_cast<uint32_t>(wy);
                    const float on = HashUnit(cell, layer.seed, static_cast<uint32_t>(i));
                    if (on < 0.32f) {
                        Mask& level = lit[static_cast<int>(on / 0.32f * kLevels)];
                        FillRect(level, wx, wy, wx + 7.0f, wy + 11.0f);
                        FillRect(level, wx - w, wy, wx + 7.0f - w, wy + 11.0f);
                    }
                }
            }
        }
        for (int level = 0; level < kLevels; ++level) {
            const float t = static_cast<float>(level) / (kLevels - 1);
            const Rgba warm = Mix(Hex(palette::kGold), Hex(palette::kGoldLight), t);
            strip.Composite(lit[level], 0, 0,
                            Rgba{warm.r, warm.g, warm.b, layer.windowLight * (0.55f + 0.45f * t)});
        }
    }
    return {"data/bygningerloop.png", std::move(strip), true};
}

NamedImage MakeVignette() {
    const int w = 1280, h = 720;
    Image vignette(w, h, {0, 0, 0, 0});
    vignette.Shade([](int x, int y) {
        // An ellipse fitted to the screen, clear in the middle, rising
        // smoothly to nearly opaque in the corners.
        const float u = (x + 0.5f) / w * 2.0f - 1.0f;
        const float v = (y + 0.5f) / h * 2.0f - 1.0f;
        const float d = std::sqrt(u * u * 0.9f + v * v * 1.1f);
        return Rgba{0.0f, 0.0f, 0.0f, 0.92f * SmoothStep(0.55f, 1.35f, d)};
    });
    return {"data/vignette1.png", std::move(vignette), true};
}

} // namespace assetgen
