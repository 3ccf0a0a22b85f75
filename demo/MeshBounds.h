#pragma once
// Where on screen a frame's meshes can draw, as a rectangle of window pixels
// taken from each mesh's own points as its layer places them this frame. A
// capture's mesh pass copies and resolves that rectangle rather than the
// whole frame. No GL: the caller hands in the matrices.

// Window pixels [x, x + width) by [y, y + height); empty when width or height
// is 0.
struct PixelRect {
    int x, y, width, height;
};

// One mesh as its layer draws it: count points, 3 floats apart (x, y, z),
// placed by modelView (column-major). The points are the caller's and must
// outlive the call they are passed to.
struct MeshPoints {
    float modelView[16];
    const float* points;
    int count;
};

// A turn of degrees about the axis (x, y, z), as glRotatef takes it.
struct MeshTurn {
    float degrees, x, y, z;
};

// The model-view matrix of glLoadIdentity, glTranslatef(x, y, z) and then
// glRotatef for each turn in order, column-major. Equal to the GL's own up
// to the rounding of single precision.
void PlaceMesh(float x, float y, float z, const MeshTurn* turns, int count, float modelView[16]);

// The pixels the meshes' points land on, with margin pixels around them,
// clamped to the viewport. Polygons lie within the hull of their corners, so
// the rectangle holds every pixel the meshes draw. The whole viewport when a
// point reaches the plane of the eye or is not a number; empty when count is
// 0 or every point lies off screen to one side.
PixelRect PointsOnScreen(const float projection[16], const int viewport[4],
                         const MeshPoints* meshes, int count, int margin);
