// The pixels a capture's mesh pass bounds itself to: every point of each
// sphere lands inside, the rectangle is not much larger than the spheres'
// picture, and spheres the projection cannot bound give the whole viewport.
#include "MeshBounds.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The renderer's perspective: 60 degrees high, 16:9, near 0.0001, far 1000,
// column-major.
struct Perspective {
    float m[16] = {};
    Perspective() {
        const float f = 1.0f / std::tan(30.0f * 3.14159265f / 180.0f);
        const float n = 0.0001f, fa = 1000.0f;
        m[0] = f / (16.0f / 9.0f);
        m[5] = f;
        m[10] = (fa + n) / (n - fa);
        m[11] = -1.0f;
        m[14] = 2.0f * fa * n / (n - fa);
    }
};

// Where a point lands in window pixels.
void Project(const Perspective& p, const int* viewport, float x, float y, float z, float* wx,
             float* wy) {
    const float cx = p.m[0] * x, cy = p.m[5] * y, cw = -z;
    *wx = viewport[0] + (cx / cw + 1.0f) * 0.5f * viewport[2];
    *wy = viewport[1] + (cy / cw + 1.0f) * 0.5f * viewport[3];
}

} // namespace

TEST(MeshBounds, HoldsEveryPointOfTheSpheresAndLittleMore) {
    const Perspective p;
    struct Case {
        const char* what;
        int viewport[4];
        MeshSphere spheres[2];
        int count;
    };
    const Case cases[] = {
        {"one in the middle", {0, 0, 320, 180}, {{0, 0, -10, 1}}, 1},
        {"one off centre, near", {0, 0, 320, 180}, {{0.6f, -0.3f, -3, 0.5f}}, 1},
        {"two apart", {0, 0, 320, 180}, {{-2, 1, -8, 0.4f}, {1.5f, -0.5f, -6, 0.3f}}, 2},
        {"letterboxed viewport", {0, 20, 320, 140}, {{0.5f, 0.2f, -5, 0.6f}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PixelRect rect = SpheresOnScreen(p.m, c.viewport, c.spheres, c.count, 0);
        float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
        for (int i = 0; i < c.count; ++i) {
            const MeshSphere& s = c.spheres[i];
            for (int a = 0; a < 24; ++a) {
                for (int b = 0; b <= 12; ++b) {
                    const float theta = a * 3.14159265f / 12.0f, phi = b * 3.14159265f / 12.0f;
                    float wx, wy;
                    Project(p, c.viewport, s.x + s.radius * std::sin(phi) * std::cos(theta),
                            s.y + s.radius * std::sin(phi) * std::sin(theta),
                            s.z + s.radius * std::cos(phi), &wx, &wy);
                    EXPECT_GE(wx, rect.x);
                    EXPECT_LE(wx, rect.x + rect.width);
                    EXPECT_GE(wy, rect.y);
                    EXPECT_LE(wy, rect.y + rect.height);
                    x0 = std::min(x0, wx), x1 = std::max(x1, wx);
                    y0 = std::min(y0, wy), y1 = std::max(y1, wy);
                }
            }
        }
        // The cube around a sphere is at most a little wider in its picture.
        EXPECT_LE(rect.width, (x1 - x0) * 1.8f + 2.0f);
        EXPECT_LE(rect.height, (y1 - y0) * 1.8f + 2.0f);
        EXPECT_GE(rect.y, c.viewport[1]);
        EXPECT_LE(rect.y + rect.height, c.viewport[1] + c.viewport[3]);
    }
}

TEST(MeshBounds, EdgesOfTheViewAndSpheresItCannotBound) {
    const Perspective p;
    const int viewport[4] = {0, 0, 320, 180};
    const float nan = std::nanf("");
    struct Case {
        const char* what;
        MeshSphere sphere;
        int count;
        PixelRect expected; // width -1: only the left edge is checked
    };
    const Case cases[] = {
        {"through the eye's plane: whole", {0, 0, -0.5f, 1}, 1, {0, 0, 320, 180}},
        {"behind the eye: whole", {0, 0, 5, 1}, 1, {0, 0, 320, 180}},
        {"not a number: whole", {0, nan, -5, 1}, 1, {0, 0, 320, 180}},
        {"far off to the right: empty", {60, 0, -10, 1}, 1, {0, 0, 0, 0}},
        {"no sphere: empty", {0, 0, -5, 1}, 0, {0, 0, 0, 0}},
        {"half out at the left: clamped", {-10, 0, -10, 1}, 1, {0, 0, -1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PixelRect rect = SpheresOnScreen(p.m, viewport, &c.sphere, c.count, 2);
        EXPECT_EQ(rect.x, c.expected.x);
        if (c.expected.width >= 0) {
            EXPECT_EQ(rect.y, c.expected.y);
            EXPECT_EQ(rect.width, c.expected.width);
            EXPECT_EQ(rect.height, c.expected.height);
        } else {
            EXPECT_GT(rect.width, 0);
            EXPECT_LT(rect.width, 160);
        }
    }
}
