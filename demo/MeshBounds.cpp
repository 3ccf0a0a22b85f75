#include "MeshBounds.h"

#include <algorithm>
#include <cmath>

namespace {

// Clip w below this is taken as reaching the eye plane.
const float kMinimumW = 1e-4f;

struct Bounds {
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
};

// Adds the window position of one eye-space point; false when it lies at or
// behind the eye plane, or is not a number.
bool AddPoint(const float* m, const int* viewport, float x, float y, float z, Bounds* b) {
    const float cx = m[0] * x + m[4] * y + m[8] * z + m[12];
    const float cy = m[1] * x + m[5] * y + m[9] * z + m[13];
    const float cw = m[3] * x + m[7] * y + m[11] * z + m[15];
    if (!(cw > kMinimumW)) {
        return false;
    }
    const float wx = viewport[0] + (cx / cw + 1.0f) * 0.5f * viewport[2];
    const float wy = viewport[1] + (cy / cw + 1.0f) * 0.5f * viewport[3];
    if (std::isnan(wx) || std::isnan(wy)) {
        return false;
    }
    b->x0 = std::min(b->x0, wx);
    b->x1 = std::max(b->x1, wx);
    b->y0 = std::min(b->y0, wy);
    b->y1 = std::max(b->y1, wy);
    return true;
}

int Clamp(float value, int low, int high) {
    if (!(value > low)) {
        return low;
    }
    if (!(value < high)) {
        return high;
    }
    return static_cast<int>(value);
}

} // namespace

PixelRect SpheresOnScreen(const float projection[16], const int viewport[4],
                          const MeshSphere* spheres, int count, int margin) {
    const PixelRect whole = {viewport[0], viewport[1], viewport[2], viewport[3]};
    Bounds b;
    for (int i = 0; i < count; ++i) {
        const MeshSphere& s = spheres[i];
        // The cube around the sphere is convex and, with every corner in
        // front of the eye, wholly in front: its picture is the hull of its
        // corners' pictures, and holds the sphere's.
        for (int corner = 0; corner < 8; ++corner) {
            const float x = s.x + ((corner & 1) ? s.radius : -s.radius);
            const float y = s.y + ((corner & 2) ? s.radius : -s.radius);
            const float z = s.z + ((corner & 4) ? s.radius : -s.radius);
            if (!AddPoint(projection, viewport, x, y, z, &b)) {
                return whole;
            }
        }
    }
    const int left = viewport[0], bottom = viewport[1];
    if (count == 0) {
        return PixelRect{left, bottom, 0, 0};
    }
    // A sphere of values that are not numbers (a track gone wrong) bounds
    // nothing either.
    if (!std::isfinite(b.x0) || !std::isfinite(b.x1) || !std::isfinite(b.y0) ||
        !std::isfinite(b.y1)) {
        return whole;
    }
    const int right = viewport[0] + viewport[2], top = viewport[1] + viewport[3];
    const int x0 = Clamp(std::floor(b.x0) - margin, left, right);
    const int x1 = Clamp(std::ceil(b.x1) + margin, left, right);
    const int y0 = Clamp(std::floor(b.y0) - margin, bottom, top);
    const int y1 = Clamp(std::ceil(b.y1) + margin, bottom, top);
    if (x1 <= x0 || y1 <= y0) {
        return PixelRect{left, bottom, 0, 0};
    }
    return PixelRect{x0, y0, x1 - x0, y1 - y0};
}
