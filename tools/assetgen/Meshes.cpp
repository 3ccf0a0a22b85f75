#include "Meshes.h"

#include "Style.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace assetgen {

namespace {

const float kPi = 3.14159265358979f;

// A rectangle of a texture atlas in pixels; To() turns a point of it, given
// as fractions across and down, into the file's (u, v) with v upwards.
struct Region {
    float x0, y0, x1, y1;
    int atlasW, atlasH;
    std::array<float, 2> To(float across, float down) const {
        const float px = x0 + (x1 - x0) * across;
        const float py = y0 + (y1 - y0) * down;
        return {px / atlasW, 1.0f - py / atlasH};
    }
};

class Builder {
  public:
    explicit Builder(MeshData& mesh) : mMesh(mesh) {}

    uint32_t Point(const Vec3& p, const std::array<float, 2>& uv) {
        mMesh.points.push_back(p);
        mMesh.uvs.push_back(uv);
        return static_cast<uint32_t>(mMesh.points.size() - 1);
    }
    // Counter-clockwise as given.
    void Triangle(uint32_t a, uint32_t b, uint32_t c) { mMesh.triangles.push_back({a, b, c}); }
    void Quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        Triangle(a, b, c);
        Triangle(a, c, d);
    }

  private:
    MeshData& mMesh;
};

Vec3 Normalised(const Vec3& v) {
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return l > 0.0f ? Vec3{v.x / l, v.y / l, v.z / l} : v;
}

// Lambert from the upper left front plus ambient: the one light that every
// texture bakes in.
float Light(const Vec3& normal) {
    const Vec3 l = Normalised({-0.45f, 0.75f, 0.5f});
    const float d = normal.x * l.x + normal.y * l.y + normal.z * l.z;
    return 0.35f + 0.65f * std::max(0.0f, d);
}

// --- letters ---

using Outline = std::vector<Point>; // convex, counter-clockwise, y up

struct LetterShape {
    std::vector<Outline> parts;
};

LetterShape Letter(char which) {
    switch (which) {
    case 'K':
        return {{
            {{-0.30f, -0.40f}, {-0.12f, -0.40f}, {-0.12f, 0.40f}, {-0.30f, 0.40f}},
            {{-0.12f, -0.02f}, {0.36f, 0.40f}, {0.12f, 0.40f}, {-0.12f, 0.20f}},
            {{0.14f, -0.40f}, {0.36f, -0.40f}, {0.12f, 0.1925f}, {-0.02f, 0.0675f}},
        }};
    case 'V':
        return {{
            {{-0.09f, -0.40f}, {0.0f, -0.40f}, {0.0f, -0.02f}, {-0.22f, 0.40f}, {-0.41f, 0.40f}},
            {{0.0f, -0.40f}, {0.09f, -0.40f}, {0.41f, 0.40f}, {0.22f, 0.40f}, {0.0f, -0.02f}},
        }};
    default: {
        assert(which == 'O' && "Letter(): only K, O and V are drawn");
        // A ring of trapezoids: each one convex, together an ellipse with a hole.
        LetterShape o;
        const int segments = 40;
        for (int i = 0; i < segments; ++i) {
            const float a0 = 2.0f * kPi * i / segments;
            const float a1 = 2.0f * kPi * (i + 1) / segments;
            o.parts.push_back({{0.34f * std::cos(a0), 0.40f * std::sin(a0)},
                               {0.34f * std::cos(a1), 0.40f * std::sin(a1)},
                               {0.18f * std::cos(a1), 0.25f * std::sin(a1)},
                               {0.18f * std::cos(a0), 0.25f * std::sin(a0)}});
        }
        return o;
    }
    }
}

bool IsConvexCcw(const Outline& outline) {
    const size_t n = outline.size();
    for (size_t i = 0; i < n; ++i) {
        const Point& a = outline[i];
        const Point& b = outline[(i + 1) % n];
        const Point& c = outline[(i + 2) % n];
        if ((b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x) <= 0.0f) {
            return false;
        }
    }
    return true;
}

// The stretches of edge p-q of part k that no other part's edge lies on, as
// fractions along it. Where two parts meet, their walls face each other
// inside the letter: dropping them leaves one closed surface with nothing
// inside it to show through.
std::vector<std::array<float, 2>> OpenSpans(const LetterShape& shape, size_t k, const Point& p,
                                            const Point& q) {
    const float dx = q.x - p.x, dy = q.y - p.y;
    const float len2 = dx * dx + dy * dy;
    std::vector<std::array<float, 2>> covered;
    for (size_t other = 0; other < shape.parts.size(); ++other) {
        if (other == k) {
            continue;
        }
        const Outline& o = shape.parts[other];
        for (size_t i = 0; i < o.size(); ++i) {
            const Point& r = o[i];
            const Point& s = o[(i + 1) % o.size()];
            // On the same line: both ends at (nearly) zero distance from it.
            const float dr = (dx * (r.y - p.y) - dy * (r.x - p.x)) / std::sqrt(len2);
            const float ds = (dx * (s.y - p.y) - dy * (s.x - p.x)) / std::sqrt(len2);
            if (std::fabs(dr) > 1e-4f || std::fabs(ds) > 1e-4f) {
                continue;
            }
            float t0 = ((r.x - p.x) * dx + (r.y - p.y) * dy) / len2;
            float t1 = ((s.x - p.x) * dx + (s.y - p.y) * dy) / len2;
            if (t0 > t1) {
                std::swap(t0, t1);
            }
            t0 = std::max(t0, 0.0f);
            t1 = std::min(t1, 1.0f);
            if (t1 - t0 > 1e-4f) {
                covered.push_back({t0, t1});
            }
        }
    }
    std::sort(covered.begin(), covered.end());
    std::vector<std::array<float, 2>> open;
    float from = 0.0f;
    for (const auto& c : covered) {
        if (c[0] - from > 1e-4f) {
            open.push_back({from, c[0]});
        }
        from = std::max(from, c[1]);
    }
    if (1.0f - from > 1e-4f) {
        open.push_back({from, 1.0f});
    }
    return open;
}

const int kLetterAtlas = 256;
const float kLetterDepth = 0.16f;
const Region kLetterFront{0, 0, 128, 256, kLetterAtlas, kLetterAtlas};
const Region kLetterBack{128, 0, 176, 256, kLetterAtlas, kLetterAtlas};
// A ramp from dark (left) to light (right): a wall picks its column by its light.
const Region kLetterWalls{184, 0, 256, 256, kLetterAtlas, kLetterAtlas};

MeshData LetterMesh(char which) {
    LetterShape shape = Letter(which);
    // Centre the letter on its origin.
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (const Outline& part : shape.parts) {
        assert(IsConvexCcw(part) &&
               "LetterMesh(): every part must be convex and counter-clockwise");
        for (const Point& p : part) {
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
    }
    const float cx = (minX + maxX) * 0.5f, cy = (minY + maxY) * 0.5f;
    for (Outline& part : shape.parts) {
        for (Point& p : part) {
            p.x -= cx;
            p.y -= cy;
        }
    }
    MeshData mesh;
    mesh.surfaceName = std::string("Brass") + which;
    mesh.texturePath = "data/meshes/letters.png";
    Builder b(mesh);
    const float zf = kLetterDepth * 0.5f, zb = -kLetterDepth * 0.5f;
    // Front caps map the letter's box [-0.45, 0.45] square onto the front region.
    auto capUv = [](const Region& r, const Point& p) {
        return r.To(Clamp01((p.x + 0.45f) / 0.9f), Clamp01((0.45f - p.y) / 0.9f));
    };
    // Caps first, then walls: with a 16-bit depth buffer whole letters fall
    // into one or two depth steps, and GL_LESS then keeps whatever was drawn
    // first. A cap facing the viewer lies in front of every wall it overlaps.
    for (const Outline& part : shape.parts) {
        std::vector<uint32_t> front, back;
        for (const Point& p : part) {
            front.push_back(b.Point({p.x, p.y, zf}, capUv(kLetterFront, p)));
            back.push_back(b.Point({p.x, p.y, zb}, capUv(kLetterBack, p)));
        }
        for (size_t i = 1; i + 1 < part.size(); ++i) {
            b.Triangle(front[0], front[i], front[i + 1]);
        }
        for (size_t i = 1; i + 1 < part.size(); ++i) {
            b.Triangle(back[0], back[i + 1], back[i]);
        }
    }
    for (size_t k = 0; k < shape.parts.size(); ++k) {
        const Outline& part = shape.parts[k];
        const size_t n = part.size();
        for (size_t i = 0; i < n; ++i) {
            const Point& p = part[i];
            const Point& q = part[(i + 1) % n];
            const Vec3 normal = Normalised({q.y - p.y, -(q.x - p.x), 0.0f});
            const float column = Clamp01((Light(normal) - 0.3f) / 0.75f);
            const float across = 0.05f + 0.9f * column;
            for (const auto& piece : OpenSpans(shape, k, p, q)) {
                const Point a{p.x + (q.x - p.x) * piece[0], p.y + (q.y - p.y) * piece[0]};
                const Point c{p.x + (q.x - p.x) * piece[1], p.y + (q.y - p.y) * piece[1]};
                const uint32_t a1 = b.Point({a.x, a.y, zf}, kLetterWalls.To(across, 0.02f));
                const uint32_t a0 = b.Point({a.x, a.y, zb}, kLetterWalls.To(across, 0.98f));
                const uint32_t c0 = b.Point({c.x, c.y, zb}, kLetterWalls.To(across, 0.98f));
                const uint32_t c1 = b.Point({c.x, c.y, zf}, kLetterWalls.To(across, 0.02f));
                b.Quad(a1, a0, c0, c1);
            }
        }
    }
    return mesh;
}

Image LetterTexture() {
    Image tex(kLetterAtlas, kLetterAtlas, Hex(palette::kGoldDark));
    tex.Shade([](int x, int y) {
        const float v = (y + 0.5f) / kLetterAtlas;
        if (x < 176) {
            // Polished brass like the titles: a bright band above the middle,
            // fine horizontal brushing. The back (x from 128) is the same
            // metal a little dimmer, so that a letter turned away still reads
            // as solid brass rather than a flat brown cut-out.
            const float band = std::exp(-std::pow((v - 0.38f) / 0.08f, 2.0f));
            const float brush = 0.94f + 0.06f * HashUnit(static_cast<uint32_t>(y), 31u);
            Rgba c = Mix(Hex(palette::kGold), Hex(palette::kGoldDark), SmoothStep(0.4f, 1.0f, v));
            c = Mix(c, Hex(palette::kGoldLight), band * 0.9f);
            return Scale(c, brush * (1.08f - 0.3f * v) * (x < 128 ? 1.0f : 0.8f));
        }
        // The wall ramp: light grows to the right, the far edge darker.
        const float column = Clamp01((x - 184.0f) / 72.0f);
        const Rgba c = Mix(Hex(palette::kGoldDark), Hex(palette::kGold), column);
        return Scale(c, 0.45f + 0.75f * column * (1.0f - 0.35f * v));
    });
    return tex;
}

// --- top hat ---

const int kHatAtlas = 256;
const Region kCrownSide{0, 0, 256, 128, kHatAtlas, kHatAtlas};
const Region kBand{0, 128, 256, 150, kHatAtlas, kHatAtlas};
const Region kBinding{0, 150, 256, 160, kHatAtlas, kHatAtlas};
const Region kCrownTop{0, 160, 96, 256, kHatAtlas, kHatAtlas};
const Region kBrimTop{96, 160, 176, 240, kHatAtlas, kHatAtlas};
const Region kBrimBottom{176, 160, 256, 240, kHatAtlas, kHatAtlas};

// A band of quads around the Y axis between (r0, y0) and (r1, y1), facing out.
void Wall(Builder& b, int segments, float r0, float y0, float r1, float y1, const Region& region) {
    for (int i = 0; i < segments; ++i) {
        const float a0 = 2.0f * kPi * i / segments;
        const float a1 = 2.0f * kPi * (i + 1) / segments;
        const float u0 = static_cast<float>(i) / segments;
        const float u1 = static_cast<float>(i + 1) / segments;
        const uint32_t p0 =
            b.Point({r0 * std::sin(a0), y0, r0 * std::cos(a0)}, region.To(u0, 1.0f));
        const uint32_t p1 =
            b.Point({r0 * std::sin(a1), y0, r0 * std::cos(a1)}, region.To(u1, 1.0f));
        const uint32_t p2 =
            b.Point({r1 * std::sin(a1), y1, r1 * std::cos(a1)}, region.To(u1, 0.0f));
        const uint32_t p3 =
            b.Point({r1 * std::sin(a0), y1, r1 * std::cos(a0)}, region.To(u0, 0.0f));
        b.Quad(p0, p1, p2, p3);
    }
}

// A disc at height y, facing up or down; its texture is a disc in the region.
void Disc(Builder& b, int segments, float r, float y, bool up, const Region& region) {
    const uint32_t centre = b.Point({0.0f, y, 0.0f}, region.To(0.5f, 0.5f));
    std::vector<uint32_t> rim;
    for (int i = 0; i <= segments; ++i) {
        const float a = 2.0f * kPi * i / segments;
        const float s = std::sin(a), c = std::cos(a);
        rim.push_back(b.Point({r * s, y, r * c}, region.To(0.5f + 0.48f * s, 0.5f - 0.48f * c)));
    }
    for (int i = 0; i < segments; ++i) {
        if (up) {
            b.Triangle(centre, rim[i], rim[i + 1]);
        } else {
            b.Triangle(centre, rim[i + 1], rim[i]);
        }
    }
}

MeshData HatMesh() {
    MeshData mesh;
    mesh.surfaceName = "TopHat";
    mesh.texturePath = "data/meshes/hat.png";
    Builder b(mesh);
    const int segments = 48;
    const float brimR = 0.56f, brimY0 = -0.50f, brimY1 = -0.46f;
    const float crownR0 = 0.29f, crownR1 = 0.32f, crownTop = 0.50f;
    // GL_LESS keeps the first of two surfaces that the depth buffer cannot
    // tell apart, so what may cover comes first: the brim's underside (only
    // ever seen from below, where it hides the crown), the crown's top, the
    // band over the crown, the crown over the brim, then the brim.
    const float bandTop = -0.28f;
    const float bandR1 = crownR0 + (crownR1 - crownR0) * (bandTop - brimY1) / (crownTop - brimY1);
    Disc(b, segments, brimR, brimY0, false, kBrimBottom);
    Disc(b, segments, crownR1, crownTop, true, kCrownTop);
    Wall(b, segments, crownR0 + 0.012f, brimY1, bandR1 + 0.012f, bandTop, kBand);
    Wall(b, segments, crownR0, brimY1, crownR1, crownTop, kCrownSide);
    Disc(b, segments, brimR, brimY1, true, kBrimTop);
    Wall(b, segments, brimR, brimY0, brimR, brimY1, kBinding);
    return mesh;
}

Image HatTexture() {
    Image tex(kHatAtlas, kHatAtlas, Hex(palette::kInk));
    tex.Shade([](int x, int y) {
        const float fx = (x + 0.5f) / kHatAtlas;
        if (y < 128) {
            // Silk: plum going to ink at the base (ambient occlusion against
            // the brim), vertical sheen streaks that shimmer as the hat spins.
            const float v = (y + 0.5f) / 128.0f;
            const float sheen = std::pow(0.5f + 0.5f * std::cos(fx * 2.0f * kPi * 3.0f), 6.0f);
            Rgba c = Mix(Hex(0x5A3470), Hex(palette::kInk), SmoothStep(0.1f, 1.0f, v));
            c = Mix(c, Hex(0xB98ED0), sheen * 0.55f * (1.0f - v * 0.6f));
            const float grain = 0.95f + 0.05f * HashUnit(static_cast<uint32_t>(x), 5u);
            return Scale(c, grain);
        }
        if (y < 150) {
            // The crimson band with brass pinstripes at both edges.
            const float v = (y - 128 + 0.5f) / 22.0f;
            const bool stripe = v < 0.14f || v > 0.86f;
            const Rgba c = stripe ? Hex(palette::kGold) : Hex(palette::kCrimson);
            return Scale(c, 0.85f + 0.2f * std::sin(v * kPi));
        }
        if (y < 160) {
            return Hex(palette::kGold);
        }
        // Discs: crown top, brim top, brim bottom.
        const Region& r = x < 96 ? kCrownTop : (x < 176 ? kBrimTop : kBrimBottom);
        const float dx = ((x + 0.5f) - (r.x0 + r.x1) * 0.5f) / ((r.x1 - r.x0) * 0.48f);
        const float dy = ((y + 0.5f) - (r.y0 + r.y1) * 0.5f) / ((r.y1 - r.y0) * 0.48f);
        const float d = std::sqrt(dx * dx + dy * dy);
        if (x < 96) {
            const Rgba c = Mix(Hex(0x6A4080), Hex(0x3A2148), d);
            return d > 0.9f ? Hex(palette::kGold) : c;
        }
        if (x < 176) {
            // The crown covers the middle; darker where it meets the brim.
            const Rgba c = Mix(Hex(palette::kInk), Hex(0x4A2A5C), SmoothStep(0.5f, 0.85f, d));
            return d > 0.93f ? Hex(palette::kGold) : c;
        }
        return Scale(Hex(0x2A1838), 0.8f + 0.2f * d);
    });
    return tex;
}

// --- wobble box ---

const int kBoxCells = 29; // per edge: 6 x 30 x 30 = 5400 points
const float kBoxHalf = 0.25f;
const int kBoxTile = 128;

struct BoxFace {
    Vec3 normal, right, up; // right x up = normal
};

const BoxFace kBoxFaces[6] = {
    {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
    {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
    {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
};

MeshData BoxMesh() {
    MeshData mesh;
    mesh.surfaceName = "Grid";
    mesh.texturePath = "data/meshes/grid.png";
    Builder b(mesh);
    const int n = kBoxCells;
    for (int f = 0; f < 6; ++f) {
        const BoxFace& face = kBoxFaces[f];
        // Each face has a 128-pixel tile of a 4 x 2 atlas; a one-texel inset
        // keeps the linear filter from picking up the neighbouring tile.
        const float tx = static_cast<float>((f % 4) * kBoxTile);
        const float ty = static_cast<float>((f / 4) * kBoxTile);
        const Region tile{tx + 1,       ty + 1,      tx + kBoxTile - 1, ty + kBoxTile - 1,
                          4 * kBoxTile, 2 * kBoxTile};
        const uint32_t first = static_cast<uint32_t>(mesh.points.size());
        for (int j = 0; j <= n; ++j) {
            for (int i = 0; i <= n; ++i) {
                const float s = (2.0f * i / n - 1.0f) * kBoxHalf;
                const float t = (2.0f * j / n - 1.0f) * kBoxHalf;
                const Vec3 p{face.normal.x * kBoxHalf + face.right.x * s + face.up.x * t,
                             face.normal.y * kBoxHalf + face.right.y * s + face.up.y * t,
                             face.normal.z * kBoxHalf + face.right.z * s + face.up.z * t};
                b.Point(p, tile.To(static_cast<float>(i) / n, 1.0f - static_cast<float>(j) / n));
            }
        }
        for (int j = 0; j < n; ++j) {
            for (int i = 0; i < n; ++i) {
                const uint32_t p00 = first + j * (n + 1) + i;
                b.Quad(p00, p00 + 1, p00 + n + 2, p00 + n + 1);
            }
        }
    }
    return mesh;
}

Image BoxTexture() {
    Image tex(4 * kBoxTile, 2 * kBoxTile, Hex(palette::kInk));
    tex.Shade([](int x, int y) {
        const int f = (y / kBoxTile) * 4 + x / kBoxTile;
        if (f >= 6) {
            return Hex(palette::kInk);
        }
        const float light = Light(kBoxFaces[f].normal);
        const float u = (x % kBoxTile + 0.5f) / kBoxTile;
        const float v = (y % kBoxTile + 0.5f) / kBoxTile;
        // Eight cells a side: fine brass lines, a bold frame at the edge, and
        // a crimson checker in alternate cells so the waves show as they pass.
        const float cu = u * 8.0f, cv = v * 8.0f;
        const float lu = std::fabs(cu - std::round(cu)), lv = std::fabs(cv - std::round(cv));
        const float line = 1.0f - SmoothStep(0.05f, 0.1f, std::min(lu, lv));
        const float edge =
            SmoothStep(0.955f, 0.97f, std::max(std::fabs(u - 0.5f), std::fabs(v - 0.5f)) * 2.0f);
        const bool checker = (static_cast<int>(cu) + static_cast<int>(cv)) % 2 == 0;
        Rgba c = checker ? Hex(palette::kPlum) : Hex(palette::kInk);
        const float dx = u - 0.5f, dy = v - 0.5f;
        if (std::fabs(dx) + std::fabs(dy) < 0.12f) {
            c = Hex(palette::kCrimson);
        }
        c = Mix(c, Hex(palette::kGold), std::max(line, edge));
        return Scale(c, 0.45f + 0.75f * light);
    });
    return tex;
}

} // namespace

std::vector<MeshAsset> MakeMeshes() {
    std::vector<MeshAsset> meshes;
    meshes.push_back({"data/hat.lwo", HatMesh(), {"data/meshes/hat.png", HatTexture(), false}});
    const Image letters = LetterTexture();
    for (char c : {'K', 'O', 'V'}) {
        const char lower = static_cast<char>(c + ('a' - 'A'));
        meshes.push_back({std::string("data/") + lower + ".lwo",
                          LetterMesh(c),
                          {"data/meshes/letters.png", letters, false}});
    }
    meshes.push_back(
        {"data/subdivbox.lwo", BoxMesh(), {"data/meshes/grid.png", BoxTexture(), false}});
    return meshes;
}

} // namespace assetgen
