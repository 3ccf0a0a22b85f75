#pragma once
// Raster primitives for the asset generators: a straight-alpha float RGBA image,
// coverage masks, shape fills with anti-aliased edges, blurs, compositing and
// PNG output. Everything is deterministic: no threads, no clock, no
// std::random distributions (their output differs between standard libraries);
// randomness comes from the integer hashes below.
//
// It does NOT do colour management: values are sRGB bytes divided by 255.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace assetgen {

struct Rgba {
    float r, g, b, a;
};

Rgba Hex(uint32_t rgb, float alpha = 1.0f);
Rgba Mix(const Rgba& a, const Rgba& b, float t);
Rgba Scale(const Rgba& c, float k); // colour only, alpha kept

float Clamp01(float v);
float SmoothStep(float e0, float e1, float x);

// --- deterministic noise ---

uint32_t Hash(uint32_t a, uint32_t b = 0, uint32_t c = 0);
// Uniform in [0, 1).
float HashUnit(uint32_t a, uint32_t b = 0, uint32_t c = 0);
// Smooth value noise in [0, 1], periodic with period (px, py) cells when these
// are positive, so that images built from it tile.
float ValueNoise(float x, float y, uint32_t seed, int px = 0, int py = 0);
float Fbm(float x, float y, uint32_t seed, int octaves, int px = 0, int py = 0);

// A small deterministic generator for layout choices.
class Rng {
  public:
    explicit Rng(uint32_t seed) : mState(seed * 2654435761u + 1u) {}
    uint32_t Next();
    float Unit();                    // [0, 1)
    float Range(float lo, float hi); // [lo, hi)

  private:
    uint32_t mState;
};

// --- coverage masks ---

struct Mask {
    Mask() : width(0), height(0) {}
    Mask(int w, int h) : width(w), height(h), a(static_cast<size_t>(w) * h, 0.0f) {}
    float At(int x, int y) const {
        return (x < 0 || y < 0 || x >= width || y >= height) ? 0.0f : a[y * width + x];
    }
    int width, height;
    std::vector<float> a;
};

struct Point {
    float x, y;
};

// Polygon fill with 4 x 4 supersampling, non-zero winding; several contours
// in one call make holes when wound the other way.
void FillPolygon(Mask& mask, const std::vector<std::vector<Point>>& contours);
void FillPolygon(Mask& mask, const std::vector<Point>& contour);
void FillEllipse(Mask& mask, float cx, float cy, float rx, float ry);
void FillRect(Mask& mask, float x0, float y0, float x1, float y1);
// A ring between two radii with a one-pixel soft edge.
void FillRing(Mask& mask, float cx, float cy, float rInner, float rOuter);
// A thick line segment with round-ish ends.
void FillLine(Mask& mask, float x0, float y0, float x1, float y1, float width);

// Three box passes: close to a gaussian of the given radius, in linear time.
void Blur(Mask& mask, int radius);
// Grows the shape by about radius pixels (blur, then sharpen the edge again):
// used for outlines and glows around text.
Mask Grow(const Mask& mask, int radius);
// Pads on every side (text masks come cut to their ink).
Mask Pad(const Mask& mask, int border);
void Multiply(Mask& mask, const Mask& by, int dx = 0, int dy = 0);
void Subtract(Mask& mask, const Mask& what, int dx = 0, int dy = 0);

// --- images ---

class Image {
  public:
    Image() : mWidth(0), mHeight(0) {}
    Image(int width, int height, const Rgba& fill);

    int Width() const { return mWidth; }
    int Height() const { return mHeight; }
    Rgba& At(int x, int y) { return mPixels[static_cast<size_t>(y) * mWidth + x]; }
    const Rgba& At(int x, int y) const { return mPixels[static_cast<size_t>(y) * mWidth + x]; }

    // Source-over with straight alpha.
    void Blend(int x, int y, const Rgba& c, float coverage);
    // The mask placed with its top-left at (dx, dy), painted with paint(x, y)
    // evaluated at canvas coordinates.
    void Composite(const Mask& mask, int dx, int dy, const std::function<Rgba(int, int)>& paint);
    void Composite(const Mask& mask, int dx, int dy, const Rgba& colour);
    void CompositeImage(const Image& src, int dx, int dy);
    // Sets every pixel from a function of its coordinates.
    void Shade(const std::function<Rgba(int, int)>& shader);

    // Box-filtered reduction to the given size (the contact sheet).
    Image Resized(int width, int height) const;

    // 8-bit PNG, RGBA when withAlpha, else RGB. Fully transparent pixels are
    // written black so that they compress to nothing. Prints one line naming
    // the file and returns false when it cannot be written.
    bool SavePng(const std::string& path, bool withAlpha) const;

  private:
    int mWidth, mHeight;
    std::vector<Rgba> mPixels;
};

// Creates the folders of a path's parent, as mkdir -p does. False on failure.
bool MakeParentDirs(const std::string& path);

} // namespace assetgen
