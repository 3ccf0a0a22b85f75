/*
 * Provides colour arithmetic, deterministic hash noise with a seeded generator, antialiased float
 * coverage masks and a float RGBA image that can write itself as a PNG. Shapes are rasterised into
 * a Mask, and each fill keeps the larger coverage per pixel. Masks can then be blurred, grown,
 * padded, multiplied or subtracted. Image::Composite paints a mask over the image through Blend, a
 * straight-alpha "over". SavePng quantises the pixels, creates any missing folders and writes the
 * file; the only shared state it touches is the library's global compression level.
 */
#include "Canvas.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <sys/stat.h>

namespace assetgen {

// --- colours ---

Rgba Hex(uint32_t rgb, float alpha) {
    // Unpacks 0xRRGGBB into channels from 0 to 1, so 0xFF8000 gives r 1, g 128/255 (about 0.502)
    // and b 0; alpha is passed separately.
    return {((rgb >> 16) & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, (rgb & 0xFF) / 255.0f,
            alpha};
}

Rgba Mix(const Rgba& a, const Rgba& b, float t) {
    // Interpolates every channel, alpha included; t is not clamped, so a t below 0 or above 1
    // extrapolates past a or b.
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}

Rgba Scale(const Rgba& c, float k) {
    return {c.r * k, c.g * k, c.b * k, c.a};
}

float Clamp01(float v) {
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

float SmoothStep(float e0, float e1, float x) {
    // Hermite ease from 0 at e0 to 1 at e1; e0 may exceed e1 to get a falling step. For example,
    // SmoothStep(0, 4, 2) gives t 0.5 and returns 0.5.
    const float t = Clamp01((x - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}

// --- deterministic noise ---

uint32_t Hash(uint32_t a, uint32_t b, uint32_t c) {
    // Mixes the three words with odd multipliers, then runs xor-shift and multiply rounds so that
    // nearby inputs scatter; equal inputs always give equal output, which keeps per-cell choices
    // stable between runs.
    uint32_t h =
        a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ (c + 0x165667B1u) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

float HashUnit(uint32_t a, uint32_t b, uint32_t c) {
    // Keeps the top 24 bits, which a float holds exactly, and scales them by 2^-24, so the result
    // lies in [0, 1); 0xFFFFFFFF maps to 16777215/16777216.
    return (Hash(a, b, c) >> 8) * (1.0f / 16777216.0f);
}

namespace {

// Positive modulo, so Wrap(-1, 8) is 7; a period of zero or less turns wrapping off and leaves the
// noise non-periodic on that axis.
int Wrap(int v, int period) {
    if (period <= 0) {
        return v;
    }
    const int m = v % period;
    return m < 0 ? m + period : m;
}

} // namespace

float ValueNoise(float x, float y, uint32_t seed, int px, int py) {
    // Hashes the four lattice corners around (x, y) and interpolates them bilinearly with
    // smoothstep weights, giving a result in [0, 1). Because corner indices wrap at px and py, the
    // noise repeats every px cells across and every py cells down.
    const float fx = std::floor(x);
    const float fy = std::floor(y);
    const int ix = static_cast<int>(fx);
    const int iy = static_cast<int>(fy);
    const float tx = x - fx;
    const float ty = y - fy;
    const float sx = tx * tx * (3.0f - 2.0f * tx);
    const float sy = ty * ty * (3.0f - 2.0f * ty);
    auto corner = [&](int cx, int cy) {
        return HashUnit(static_cast<uint32_t>(Wrap(cx, px)), static_cast<uint32_t>(Wrap(cy, py)),
                        seed);
    };
    const float a = corner(ix, iy);
    const float b = corner(ix + 1, iy);
    const float c = corner(ix, iy + 1);
    const float d = corner(ix + 1, iy + 1);
    // Blends along x on the lower and upper rows first, then blends those two rows along y.
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

float Fbm(float x, float y, uint32_t seed, int octaves, int px, int py) {
    float sum = 0.0f;
    float amplitude = 0.5f;
    float norm = 0.0f;
    // Each octave doubles the frequency and the period and halves the weight, so every octave
    // still tiles over the same span. Offsetting the seed by 101 per octave decorrelates them.
    // With 3 octaves the weights are 0.5, 0.25 and 0.125, so norm is 0.875.
    for (int i = 0; i < octaves; ++i) {
        sum += amplitude * ValueNoise(x, y, seed + static_cast<uint32_t>(i) * 101u, px, py);
        norm += amplitude;
        x *= 2.0f;
        y *= 2.0f;
        px *= 2;
        py *= 2;
        amplitude *= 0.5f;
    }
    // Dividing by the summed weights keeps the result in [0, 1) for any number of octaves above
    // zero.
    return sum / norm;
}

uint32_t Rng::Next() {
    // xorshift32: small, fast and the same everywhere.
    mState ^= mState << 13;
    // Shifts of 13, 17 and 5 make up the xorshift32 step; a state of zero stays zero for ever.
    mState ^= mState >> 17;
    mState ^= mState << 5;
    return mState;
}

float Rng::Unit() {
    return (Next() >> 8) * (1.0f / 16777216.0f);
}

float Rng::Range(float lo, float hi) {
    // The result lies in [lo, hi), because Unit never reaches 1.
    return lo + (hi - lo) * Unit();
}

// --- coverage masks ---

void FillPolygon(Mask& mask, const std::vector<std::vector<Point>>& contours) {
    // Scanline fill with four sub-rows per pixel and exact horizontal coverage within each
    // sub-row, using the nonzero winding rule. All contours share one winding count, so an inner
    // contour wound the opposite way cuts a hole. Because of the winding rule, a FillRect with its
    // corners swapped still fills.
    const int kSub = 4;
    std::vector<float> row(static_cast<size_t>(mask.width) + 1);
    struct Crossing {
        float x;
        int winding;
    };
    std::vector<Crossing> crossings;
    float minY = 1e30f, maxY = -1e30f;
    for (const auto& contour : contours) {
        for (const Point& p : contour) {
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
    }
    // Only the rows that the bounding box touches are scanned, clamped to the mask.
    const int y0 = std::max(0, static_cast<int>(std::floor(minY)));
    const int y1 = std::min(mask.height - 1, static_cast<int>(std::ceil(maxY)));
    for (int y = y0; y <= y1; ++y) {
        std::fill(row.begin(), row.end(), 0.0f);
        for (int s = 0; s < kSub; ++s) {
            // Samples are taken at sub-row centres; for row 10 these are 10.125, 10.375, 10.625
            // and 10.875.
            const float sy = y + (s + 0.5f) / kSub;
            crossings.clear();
            for (const auto& contour : contours) {
                const size_t n = contour.size();
                for (size_t i = 0; i < n; ++i) {
                    const Point& a = contour[i];
                    const Point& b = contour[(i + 1) % n];
                    // The half-open test counts a vertex that lies exactly on sy once and skips
                    // horizontal edges entirely.
                    if ((a.y <= sy) == (b.y <= sy)) {
                        continue;
                    }
                    const float t = (sy - a.y) / (b.y - a.y);
                    crossings.push_back({a.x + (b.x - a.x) * t, b.y > a.y ? 1 : -1});
                }
            }
            std::sort(crossings.begin(), crossings.end(),
                      [](const Crossing& l, const Crossing& r) { return l.x < r.x; });
            int winding = 0;
            // After crossing i, a nonzero winding count means the span up to crossing i+1 is
            // inside the shape.
            for (size_t i = 0; i + 1 < crossings.size(); ++i) {
                winding += crossings[i].winding;
                if (winding == 0) {
                    continue;
                }
                // Exact horizontal coverage of the span [xa, xb) on this sub-row.
                const float xa = std::max(0.0f, crossings[i].x);
                const float xb = std::min(static_cast<float>(mask.width), crossings[i + 1].x);
                if (xb <= xa) {
                    continue;
                }
                const int ia = static_cast<int>(xa);
                const int ib = static_cast<int>(xb);
                // Each sub-row adds at most a quarter to a pixel. For example, the span 2.5 to
                // 5.25 adds 0.125 to pixel 2, 0.25 to pixels 3 and 4, and 0.0625 to pixel 5.
                const float w = 1.0f / kSub;
                if (ia == ib) {
                    row[ia] += (xb - xa) * w;
                    continue;
                }
                row[ia] += (ia + 1 - xa) * w;
                for (int x = ia + 1; x < ib; ++x) {
                    row[x] += w;
                }
                if (ib < mask.width) {
                    row[ib] += (xb - ib) * w;
                }
            }
        }
        float* out = &mask.a[static_cast<size_t>(y) * mask.width];
        for (int x = 0; x < mask.width; ++x) {
            // The min caps overlapping spans within this polygon at 1, and the max keeps earlier
            // fills instead of adding to them.
            out[x] = std::max(out[x], std::min(1.0f, row[x]));
        }
    }
}

void FillPolygon(Mask& mask, const std::vector<Point>& contour) {
    FillPolygon(mask, std::vector<std::vector<Point>>{contour});
}

void FillEllipse(Mask& mask, float cx, float cy, float rx, float ry) {
    // The loop box reaches 2 pixels beyond the radii so that it covers the antialiased fringe.
    const int x0 = std::max(0, static_cast<int>(cx - rx - 2));
    const int x1 = std::min(mask.width - 1, static_cast<int>(cx + rx + 2));
    const int y0 = std::max(0, static_cast<int>(cy - ry - 2));
    const int y1 = std::min(mask.height - 1, static_cast<int>(cy + ry + 2));
    const float r = std::min(rx, ry);
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const float dx = (x + 0.5f - cx) / rx;
            const float dy = (y + 0.5f - cy) / ry;
            // Distance to the edge in pixels, scaled by the smaller radius.
            const float d = (std::sqrt(dx * dx + dy * dy) - 1.0f) * r;
            float& a = mask.a[static_cast<size_t>(y) * mask.width + x];
            a = std::max(a, Clamp01(0.5f - d));
        }
    }
}

void FillRect(Mask& mask, float x0, float y0, float x1, float y1) {
    FillPolygon(mask, {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

void FillRing(Mask& mask, float cx, float cy, float rInner, float rOuter) {
    const int x0 = std::max(0, static_cast<int>(cx - rOuter - 2));
    const int x1 = std::min(mask.width - 1, static_cast<int>(cx + rOuter + 2));
    const int y0 = std::max(0, static_cast<int>(cy - rOuter - 2));
    const int y1 = std::min(mask.height - 1, static_cast<int>(cy + rOuter + 2));
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const float dx = x + 0.5f - cx;
            const float dy = y + 0.5f - cy;
            const float d = std::sqrt(dx * dx + dy * dy);
            // Coverage is the smaller of two one-pixel ramps, one inside the outer edge and one
            // outside the inner edge. With rInner 10 and rOuter 12, d 11 gives 1 and d 12 gives
            // 0.5.
            const float c = std::min(Clamp01(rOuter - d + 0.5f), Clamp01(d - rInner + 0.5f));
            float& a = mask.a[static_cast<size_t>(y) * mask.width + x];
            a = std::max(a, c);
        }
    }
}

void FillLine(Mask& mask, float x0, float y0, float x1, float y1, float width) {
    const float dx = x1 - x0;
    const float dy = y1 - y0;
    const float len = std::sqrt(dx * dx + dy * dy);
    // A zero-length segment has no direction and draws nothing, which also avoids dividing by len.
    if (len <= 0.0f) {
        return;
    }
    // The normal is scaled to half the width, giving a quad of the full width centred on the
    // segment with square ends at the endpoints.
    const float nx = -dy / len * width * 0.5f;
    const float ny = dx / len * width * 0.5f;
    FillPolygon(mask,
                {{x0 + nx, y0 + ny}, {x1 + nx, y1 + ny}, {x1 - nx, y1 - ny}, {x0 - nx, y0 - ny}});
}

namespace {

// One box pass along rows (stride 1) or columns (stride width); outside is 0.
void BoxPass(std::vector<float>& data, int count, int length, int stride, int lineStride,
             int radius) {
    // Each line is copied out first because the results are written back in place, and those
    // writes would otherwise feed later sums.
    std::vector<float> line(length);
    const float norm = 1.0f / (2 * radius + 1);
    for (int l = 0; l < count; ++l) {
        float* base = &data[static_cast<size_t>(l) * lineStride];
        for (int i = 0; i < length; ++i) {
            line[i] = base[static_cast<size_t>(i) * stride];
        }
        float sum = 0.0f;
        for (int i = 0; i < std::min(radius, length); ++i) {
            sum += line[i];
        }
        // The running sum covers the window [i-r, i+r]; samples outside the line count as 0, yet
        // the sum is still divided by 2r+1, so values fade towards the ends.
        for (int i = 0; i < length; ++i) {
            if (i + radius < length) {
                sum += line[i + radius];
            }
            if (i - radius - 1 >= 0) {
                sum -= line[i - radius - 1];
            }
            // The max stops float rounding in the running subtraction from leaving tiny negatives.
            base[static_cast<size_t>(i) * stride] = std::max(0.0f, sum * norm);
        }
    }
}

} // namespace

void Blur(Mask& mask, int radius) {
    if (radius <= 0 || mask.width == 0) {
        return;
    }
    // Three passes of radius r/sqrt(3) approach a gaussian of sigma ~ r/2.
    const int r = std::max(1, static_cast<int>(radius / 1.7f));
    for (int pass = 0; pass < 3; ++pass) {
        BoxPass(mask.a, mask.height, mask.width, 1, mask.width, r);
        BoxPass(mask.a, mask.width, mask.height, mask.width, 1, r);
    }
}

// Dilates the mask. Pixels with coverage of at least 0.5 seed distance 0. A forward sweep over the
// left and upper neighbours and a backward sweep over the right and lower ones spread the chamfer
// distance.
Mask Grow(const Mask& mask, int radius) {
    // Chamfer distance to the shape (weights 1 and sqrt 2): linear time, and
    // round enough for outlines a few pixels wide.
    const int w = mask.width;
    const int h = mask.height;
    const float kFar = 1e9f;
    std::vector<float> d(mask.a.size());
    for (size_t i = 0; i < d.size(); ++i) {
        d[i] = mask.a[i] >= 0.5f ? 0.0f : kFar;
    }
    const float diag = 1.41421356f;
    auto relax = [&](int x, int y, int ox, int oy, float cost) {
        const int nx = x + ox;
        const int ny = y + oy;
        if (nx < 0 || ny < 0 || nx >= w || ny >= h) {
            return;
        }
        float& here = d[static_cast<size_t>(y) * w + x];
        here = std::min(here, d[static_cast<size_t>(ny) * w + nx] + cost);
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            relax(x, y, -1, 0, 1.0f);
            relax(x, y, 0, -1, 1.0f);
            relax(x, y, -1, -1, diag);
            relax(x, y, 1, -1, diag);
        }
    }
    for (int y = h - 1; y >= 0; --y) {
        for (int x = w - 1; x >= 0; --x) {
            relax(x, y, 1, 0, 1.0f);
            relax(x, y, 0, 1, 1.0f);
            relax(x, y, 1, 1, diag);
            relax(x, y, -1, 1, diag);
        }
    }
    Mask out(w, h);
    for (size_t i = 0; i < d.size(); ++i) {
        // Coverage ramps from 1 at distance radius-0.5 to 0 at radius+0.5; with radius 3, a pixel
        // 3 away gets 0.5. The max keeps the original antialiased edge.
        out.a[i] = std::max(mask.a[i], Clamp01(radius + 0.5f - d[i]));
    }
    return out;
}

Mask Pad(const Mask& mask, int border) {
    // The output is larger by border on every side, and each source row is copied into the centre.
    Mask out(mask.width + 2 * border, mask.height + 2 * border);
    for (int y = 0; y < mask.height; ++y) {
        std::copy(mask.a.begin() + static_cast<size_t>(y) * mask.width,
                  mask.a.begin() + static_cast<size_t>(y + 1) * mask.width,
                  out.a.begin() + static_cast<size_t>(y + border) * out.width + border);
    }
    return out;
}

void Multiply(Mask& mask, const Mask& by, int dx, int dy) {
    for (int y = 0; y < mask.height; ++y) {
        for (int x = 0; x < mask.width; ++x) {
            // The factor mask is read as if placed at offset (dx, dy) on this mask.
            mask.a[static_cast<size_t>(y) * mask.width + x] *= by.At(x - dx, y - dy);
        }
    }
}

void Subtract(Mask& mask, const Mask& what, int dx, int dy) {
    for (int y = 0; y < mask.height; ++y) {
        for (int x = 0; x < mask.width; ++x) {
            float& a = mask.a[static_cast<size_t>(y) * mask.width + x];
            // Clamping stops coverage from going below 0 where the subtracted mask is stronger.
            a = Clamp01(a - what.At(x - dx, y - dy));
        }
    }
}

// --- images ---

Image::Image(int width, int height, const Rgba& fill)
    : mWidth(width), mHeight(height), mPixels(static_cast<size_t>(width) * height, fill) {
    assert(width > 0 && height > 0 && "Image: a size must be positive");
}

void Image::Blend(int x, int y, const Rgba& c, float coverage) {
    if (x < 0 || y < 0 || x >= mWidth || y >= mHeight) {
        return;
    }
    const float sa = Clamp01(c.a * coverage);
    // Zero coverage leaves the pixel exactly as it was.
    if (sa <= 0.0f) {
        return;
    }
    Rgba& d = At(x, y);
    const float outA = sa + d.a * (1.0f - sa);
    if (outA <= 0.0f) {
        d = {0.0f, 0.0f, 0.0f, 0.0f};
        return;
    }
    const float k = d.a * (1.0f - sa);
    d.r = (c.r * sa + d.r * k) / outA;
    d.g = (c.g * sa + d.g * k) / outA;
    d.b = (c.b * sa + d.b * k) / outA;
    d.a = outA;
}

void Image::Composite(const Mask& mask, int dx, int dy,
                      const std::function<Rgba(int, int)>& paint) {
    // The mask rectangle is clipped to the image; paint is called with image coordinates, and only
    // where coverage is positive.
    const int x0 = std::max(0, dx);
    const int y0 = std::max(0, dy);
    const int x1 = std::min(mWidth, dx + mask.width);
    const int y1 = std::min(mHeight, dy + mask.height);
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const float cov = mask.a[static_cast<size_t>(y - dy) * mask.width + (x - dx)];
            if (cov > 0.0f) {
                Blend(x, y, paint(x, y), cov);
            }
        }
    }
}

void Image::Composite(const Mask& mask, int dx, int dy, const Rgba& colour) {
    Composite(mask, dx, dy, [&colour](int, int) { return colour; });
}

void Image::CompositeImage(const Image& src, int dx, int dy) {
    for (int y = 0; y < src.Height(); ++y) {
        for (int x = 0; x < src.Width(); ++x) {
            // Blends every source pixel at full coverage; pixels that land off the image are
            // dropped by Blend.
            Blend(x + dx, y + dy, src.At(x, y), 1.0f);
        }
    }
}

void Image::Shade(const std::function<Rgba(int, int)>& shader) {
    for (int y = 0; y < mHeight; ++y) {
        for (int x = 0; x < mWidth; ++x) {
            // Every pixel is overwritten, so the fill given to the constructor matters only where
            // the shader reads nothing of it.
            At(x, y) = shader(x, y);
        }
    }
}

Image Image::Resized(int width, int height) const {
    Image out(width, height, {0.0f, 0.0f, 0.0f, 0.0f});
    const float sx = static_cast<float>(mWidth) / width;
    const float sy = static_cast<float>(mHeight) / height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Box filter: each output pixel averages a source block at least one pixel wide, so
            // enlarging repeats pixels. At half size, output x 3 covers source 6 and 7.
            const int xa = static_cast<int>(x * sx);
            const int xb = std::max(xa + 1, static_cast<int>((x + 1) * sx));
            const int ya = static_cast<int>(y * sy);
            const int yb = std::max(ya + 1, static_cast<int>((y + 1) * sy));
            // Alpha-weighted, so transparent black does not darken the edges.
            float r = 0, g = 0, b = 0, a = 0;
            for (int yy = ya; yy < yb && yy < mHeight; ++yy) {
                for (int xx = xa; xx < xb && xx < mWidth; ++xx) {
                    const Rgba& p = At(xx, yy);
                    r += p.r * p.a;
                    g += p.g * p.a;
                    b += p.b * p.a;
                    a += p.a;
                }
            }
            const float n = static_cast<float>((yb - ya) * (xb - xa));
            // Colour is averaged by alpha weight, while alpha is averaged over the whole block.
            out.At(x, y) = a > 0.0f ? Rgba{r / a, g / a, b / a, a / n} : Rgba{0, 0, 0, 0};
        }
    }
    return out;
}

bool Image::SavePng(const std::string& path, bool withAlpha) const {
    const int comps = withAlpha ? 4 : 3;
    std::vector<uint8_t> bytes(static_cast<size_t>(mWidth) * mHeight * comps);
    // Rounds to the nearest byte, so 0.5 becomes 128.
    auto quantise = [](float v) { return static_cast<uint8_t>(Clamp01(v) * 255.0f + 0.5f); };
    for (size_t i = 0; i < mPixels.size(); ++i) {
        const Rgba& p = mPixels[i];
        uint8_t* out = &bytes[i * comps];
        const uint8_t alpha = quantise(p.a);
        // Colour is zeroed where the quantised alpha is 0, so colour hidden behind full
        // transparency is not written to the file.
        const bool clear = withAlpha && alpha == 0;
        out[0] = clear ? 0 : quantise(p.r);
        out[1] = clear ? 0 : quantise(p.g);
        out[2] = clear ? 0 : quantise(p.b);
        if (withAlpha) {
            out[3] = alpha;
        }
    }
    if (!MakeParentDirs(path)) {
        std::fprintf(stderr, "%s: cannot create its folder\n", path.c_str());
        return false;
    }
    // This is a library-wide global, set to the highest zlib level before each write.
    stbi_write_png_compression_level = 9;
    if (!stbi_write_png(path.c_str(), mWidth, mHeight, comps, bytes.data(), mWidth * comps)) {
        std::fprintf(stderr, "%s: cannot write the PNG file\n", path.c_str());
        return false;
    }
    return true;
}

bool MakeParentDirs(const std::string& path) {
    // Creates every folder prefix up to the last slash and never the file name itself; the search
    // starts at index 1, which skips the leading slash of an absolute path.
    // "data/tunnel/tunnel1.png" creates "data" and then "data/tunnel", and folders that already
    // exist are accepted.
    for (size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1)) {
        const std::string dir = path.substr(0, pos);
        if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
            return false;
        }
    }
    return true;
}

} // namespace assetgen
