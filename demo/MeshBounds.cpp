#include "MeshBounds.h"

#include <algorithm>
#include <cmath>

namespace {

// Clip w below this is taken as reaching the eye plane.
const float kMinimumW = 1e-4f;

struct Bounds {
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
};

// Adds the window position of one point that m takes to clip space; false
// when it lies at or behind the eye plane, or is not a number.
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

// The rectangle of the bounds with margin, clamped to the viewport; empty
// when nothing was added.
PixelRect RectOf(const Bounds& b, const int viewport[4], int added, int margin) {
    const PixelRect whole = {viewport[0], viewport[1], viewport[2], viewport[3]};
    const int left = viewport[0], bottom = viewport[1];
    if (added == 0) {
        return PixelRect{left, bottom, 0, 0};
    }
    // Values that are not numbers (a track gone wrong) bound nothing.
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

// c = a b, all column-major 4 x 4.
void Multiply(const float* a, const float* b, float* c) {
    for (int col = 0; col < 4; ++col) {
        for (int row = 0; row < 4; ++row) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) {
                sum += a[k * 4 + row] * b[col * 4 + k];
            }
            c[col * 4 + row] = sum;
        }
    }
}

// The rotation glRotatef makes: degrees about the axis, normalised.
void Rotation(const MeshTurn& turn, float* r) {
    const float length = std::sqrt(turn.x * turn.x + turn.y * turn.y + turn.z * turn.z);
    // The GL leaves the matrix alone for an axis of (almost) no length.
    if (!(length > 1e-4f)) {
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        std::copy(identity, identity + 16, r);
        return;
    }
    const float x = turn.x / length, y = turn.y / length, z = turn.z / length;
    const float radians = turn.degrees * 3.14159265358979f / 180.0f;
    const float s = std::sin(radians), c = std::cos(radians), t = 1.0f - c;
    const float m[16] = {t * x * x + c,
                         t * x * y + s * z,
                         t * x * z - s * y,
                         0,
                         t * x * y - s * z,
                         t * y * y + c,
                         t * y * z + s * x,
                         0,
                         t * x * z + s * y,
                         t * y * z - s * x,
                         t * z * z + c,
                         0,
                         0,
                         0,
                         0,
                         1};
    std::copy(m, m + 16, r);
}

} // namespace

void PlaceMesh(float x, float y, float z, const MeshTurn* turns, int count, float modelView[16]) {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
    for (int i = 0; i < count; ++i) {
        float r[16];
        Rotation(turns[i], r);
        float product[16];
        Multiply(m, r, product);
        std::copy(product, product + 16, m);
    }
    std::copy(m, m + 16, modelView);
}

PixelRect PointsOnScreen(const float projection[16], const int viewport[4],
                         const MeshPoints* meshes, int count, int margin) {
    const PixelRect whole = {viewport[0], viewport[1], viewport[2], viewport[3]};
    Bounds b;
    int points = 0;
    for (int i = 0; i < count; ++i) {
        const MeshPoints& mesh = meshes[i];
        float m[16];
        Multiply(projection, mesh.modelView, m);
        const float* p = mesh.points;
        for (int k = 0; k < mesh.count; ++k, p += 3) {
            if (!AddPoint(m, viewport, p[0], p[1], p[2], &b)) {
                return whole;
            }
        }
        points += mesh.count;
    }
    return RectOf(b, viewport, points, margin);
}
