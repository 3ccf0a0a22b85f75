// The pixels a capture's mesh pass bounds itself to: placements equal to the
// GL's own matrices, every point landing inside a rectangle no larger than
// its points' picture, and points the projection cannot bound giving the
// whole viewport.
#include "MeshBounds.h"

#include "GL.h"
#include "GLTestWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// The renderer's perspective: 60 degrees high, 16:9, near 0.0001, far 1000,
// column-major.
struct Perspective {
    // Column-major, so element 4c+r is row r of column c; the entries a perspective frustum leaves
    // at zero stay zero.
    float m[16] = {};
    Perspective() {
        // f is the cotangent of half the 60-degree height, about 1.732; dividing by 16/9 gives
        // m[0] about 0.974.
        const float f = 1.0f / std::tan(30.0f * 3.14159265f / 180.0f);
        const float n = 0.0001f, fa = 1000.0f;
        m[0] = f / (16.0f / 9.0f);
        m[5] = f;
        // With m[11] = -1 the clip w is minus the eye depth, and m[10] and m[14] send eye depth -n
        // to -1 and -fa to +1.
        m[10] = (fa + n) / (n - fa);
        m[11] = -1.0f;
        m[14] = 2.0f * fa * n / (n - fa);
    }
};

// Where a point lands in window pixels: model-view first, then projection,
// in double.
void Project(const Perspective& p, const float* modelView, const int* viewport, const float* point,
             double* wx, double* wy) {
    // The point is taken with w = 1, so column 3 of the model-view adds the translation.
    double eye[4];
    for (int r = 0; r < 4; ++r) {
        eye[r] = double(modelView[r]) * point[0] + double(modelView[4 + r]) * point[1] +
                 double(modelView[8 + r]) * point[2] + modelView[12 + r];
    }
    // Only the diagonal terms are used because the rest of rows 0 and 1 of the projection are
    // zero; cw is positive only for points in front of the eye, and depth is not needed for pixel
    // positions.
    const double cx = p.m[0] * eye[0], cy = p.m[5] * eye[1], cw = -eye[2];
    *wx = viewport[0] + (cx / cw + 1.0) * 0.5 * viewport[2];
    *wy = viewport[1] + (cy / cw + 1.0) * 0.5 * viewport[3];
}

// The eight corners of a box of half-size h, and its centre.
struct Box {
    // Nine points of three floats: eight corners, then the centre.
    float points[27];
    explicit Box(float h) {
        for (int corner = 0; corner < 8; ++corner) {
            // Bits 0, 1 and 2 of the corner index pick the signs of x, y and z, so 0 to 7 give
            // each corner once; corner 5 is (h, -h, h).
            points[corner * 3] = (corner & 1) ? h : -h;
            points[corner * 3 + 1] = (corner & 2) ? h : -h;
            points[corner * 3 + 2] = (corner & 4) ? h : -h;
        }
        // The ninth point is the centre, the origin of the box.
        points[24] = points[25] = points[26] = 0.0f;
    }
};

} // namespace

// The layers place their meshes with glTranslatef and glRotatef; the bounds
// must turn the points the same way.
TEST(MeshBounds, PlacementsEqualTheMatricesOfTheGL) {
    // The window supplies the GL context whose fixed-function matrices glGetFloatv reads back.
    testsupport::GLTestWindow window(32, 18);
    ASSERT_TRUE(window.ok());
    struct Case {
        const char* what;
        float x, y, z;
        MeshTurn turns[2];
        int count;
    };
    // -400 degrees turns past a full circle, and the zero-length axis checks that PlaceMesh
    // matches whatever GL does with it.
    const Case cases[] = {
        {"placed only", 1.0f, -0.2f, -2.0f, {}, 0},
        {"spun about Y", 0.3f, 0.1f, -3.5f, {{137.0f, 0, 1, 0}}, 1},
        {"about X then Y", -1.0f, -0.2f, -2.0f, {{25.0f, 1, 0, 0}, {-400.0f, 0, 1, 0}}, 2},
        {"about a slanted axis", 0, 0, -5, {{33.0f, 1, 2, -0.5f}}, 1},
        {"an axis of no length", 0, 0, -5, {{90.0f, 0, 0, 0}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        glMatrixMode(GL_MODELVIEW);
        // Reset each case so that the matrices of one case do not build on the last.
        glLoadIdentity();
        glTranslatef(c.x, c.y, c.z);
        for (int i = 0; i < c.count; ++i) {
            glRotatef(c.turns[i].degrees, c.turns[i].x, c.turns[i].y, c.turns[i].z);
        }
        float gl[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, gl);
        float ours[16];
        // The same translation and turns, in the same order as the GL calls above.
        PlaceMesh(c.x, c.y, c.z, c.turns, c.count, ours);
        for (int i = 0; i < 16; ++i) {
            EXPECT_NEAR(ours[i], gl[i], 1e-5f) << "element " << i;
        }
    }
}

TEST(MeshBounds, HoldsEveryPointAndLittleMore) {
    const Perspective p;
    const Box small(0.4f), large(1.5f);
    struct Case {
        const char* what;
        int viewport[4];
        float x[2], y[2], z[2];
        float degrees;
        int count;
    };
    const Case cases[] = {
        {"one in the middle", {0, 0, 320, 180}, {0}, {0}, {-10}, 30.0f, 1},
        {"one off centre, near", {0, 0, 320, 180}, {0.6f}, {-0.3f}, {-3}, 75.0f, 1},
        {"two apart", {0, 0, 320, 180}, {-2, 1.5f}, {1, -0.5f}, {-8, -6}, 200.0f, 2},
        {"letterboxed viewport", {0, 20, 320, 140}, {0.5f}, {0.2f}, {-5}, -45.0f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MeshPoints meshes[2];
        for (int i = 0; i < c.count; ++i) {
            // Each mesh is turned about Y by the case's angle, then about X by half of it.
            const MeshTurn turns[2] = {{c.degrees, 0, 1, 0}, {c.degrees * 0.5f, 1, 0, 0}};
            PlaceMesh(c.x[i], c.y[i], c.z[i], turns, 2, meshes[i].modelView);
            meshes[i].points = i == 0 ? small.points : large.points;
            // All nine points of the Box: the eight corners and the centre.
            meshes[i].count = 9;
        }
        const PixelRect rect = PointsOnScreen(p.m, c.viewport, meshes, c.count, 0);
        // Extremes start far out so that the first projected point replaces them.
        double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
        for (int i = 0; i < c.count; ++i) {
            for (int k = 0; k < 9; ++k) {
                double wx, wy;
                Project(p, meshes[i].modelView, c.viewport, meshes[i].points + 3 * k, &wx, &wy);
                x0 = std::min(x0, wx), x1 = std::max(x1, wx);
                y0 = std::min(y0, wy), y1 = std::max(y1, wy);
            }
        }
        // The rectangle must hold the points' extent on each side, clipped to the viewport's
        // edges.
        EXPECT_LE(rect.x, std::max<double>(x0, c.viewport[0]));
        EXPECT_GE(rect.x + rect.width, std::min<double>(x1, c.viewport[0] + c.viewport[2]));
        EXPECT_LE(rect.y, std::max<double>(y0, c.viewport[1]));
        EXPECT_GE(rect.y + rect.height, std::min<double>(y1, c.viewport[1] + c.viewport[3]));
        // Only the rounding out to whole pixels.
        EXPECT_LE(rect.width, (x1 - x0) + 2.0);
        EXPECT_LE(rect.height, (y1 - y0) + 2.0);
        // The rectangle stays inside the viewport; in the letterboxed case that is y from 20 to
        // 160.
        EXPECT_GE(rect.y, c.viewport[1]);
        EXPECT_LE(rect.y + rect.height, c.viewport[1] + c.viewport[3]);
    }
}

TEST(MeshBounds, EdgesOfTheViewAndPointsItCannotBound) {
    const Perspective p;
    const int viewport[4] = {0, 0, 320, 180};
    const float nan = std::nanf("");
    struct Case {
        const char* what;
        float point[3];
        int count;
        PixelRect expected; // width -1: only the left edge is checked
    };
    const Case cases[] = {
        {"in the eye's plane: whole", {0, 0, 0}, 1, {0, 0, 320, 180}},
        {"behind the eye: whole", {0, 0, 5}, 1, {0, 0, 320, 180}},
        {"not a number: whole", {0, nan, -5}, 1, {0, 0, 320, 180}},
        {"far off to the right: empty", {60, 0, -10}, 1, {0, 0, 0, 0}},
        {"no point: empty", {0, 0, -5}, 0, {0, 0, 0, 0}},
        {"at the left edge: clamped", {-20, 0, -10}, 1, {0, 0, -1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The second point keeps "at the left edge" partly on screen.
        const float points[6] = {c.point[0], c.point[1], c.point[2], -3, 0, -10};
        // No points for the empty case, both points for the left-edge case, otherwise only the
        // case's own point.
        MeshPoints mesh = {{}, points, c.count == 0 ? 0 : (c.expected.width < 0 ? 2 : 1)};
        // An identity model-view: no placement and no turns, so points are already in eye space.
        PlaceMesh(0, 0, 0, nullptr, 0, mesh.modelView);
        const PixelRect rect = PointsOnScreen(p.m, viewport, &mesh, 1, 2);
        EXPECT_EQ(rect.x, c.expected.x);
        if (c.expected.width >= 0) {
            EXPECT_EQ(rect.y, c.expected.y);
            EXPECT_EQ(rect.width, c.expected.width);
            EXPECT_EQ(rect.height, c.expected.height);
        } else {
            // The point (-20, 0, -10) lands near x = -152 and (-3, 0, -10) near x = 113, so the
            // rectangle is clamped to start at 0 and is wider than nothing but narrower than half
            // the viewport.
            EXPECT_GT(rect.width, 0);
            EXPECT_LT(rect.width, 160);
        }
    }
}
