#pragma once
// Where on screen a frame's meshes can draw: each mesh held in a sphere in eye
// space, the spheres taken through the projection and the viewport to a
// rectangle of window pixels. A capture's mesh pass copies and resolves that
// rectangle rather than the whole frame. No GL: the caller hands in the
// matrices.

// A sphere in eye space (the model-view matrix of the mesh layers is their
// own placement; there is no camera) that holds every point of one mesh as
// its layer draws it.
struct MeshSphere {
    float x, y, z;
    float radius;
};

// Window pixels [x, x + width) by [y, y + height); empty when width or height
// is 0.
struct PixelRect {
    int x, y, width, height;
};

// The pixels that count spheres can touch under projection (column-major, as
// GL keeps it) and viewport (x, y, width, height), with margin pixels around
// them for the rasteriser's rounding, clamped to the viewport. The whole
// viewport when a sphere reaches the plane of the eye, where projection
// bounds nothing; empty when every sphere lies off screen.
PixelRect SpheresOnScreen(const float projection[16], const int viewport[4],
                          const MeshSphere* spheres, int count, int margin);
