#pragma once
// The demo's meshes and their textures: a top hat, the letters K, O and V, and
// a finely subdivided box. Lighting is off in the demo, so each texture
// carries the shading (a light from the upper left, darker undersides, a
// little ambient occlusion where parts meet).
//
// The depth buffer cannot separate surfaces a few centimetres apart at the
// demo's distances, so triangles are ordered for the painter: walls first,
// then the caps that cover them; every part is convex, and back-face culling
// does the rest.
#include "Lwo2Writer.h"
#include "Pages.h"

#include <vector>

namespace assetgen {

struct MeshAsset {
    std::string path; // e.g. "data/hat.lwo"
    MeshData mesh;
    NamedImage texture; // the image that mesh.texturePath names
};

// hat, k, o, v, subdivbox, in the order the demo loads them. The letters share
// one texture; it is returned with each of them.
std::vector<MeshAsset> MakeMeshes();

} // namespace assetgen
