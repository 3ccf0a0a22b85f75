#pragma once
// One picture of everything: every image scaled down (overlays over what the
// demo draws under them) and every mesh rendered with its texture by a small
// software rasteriser, so that the sheet needs no OpenGL context.
#include "Meshes.h"
#include "Pages.h"
#include "Style.h"

#include <vector>

namespace assetgen {

Image MakeContactSheet(const std::vector<NamedImage>& images, const std::vector<MeshAsset>& meshes,
                       const Fonts& fonts);

// The mesh seen from a camera at distance on +z, after turning it by yaw
// (about Y) and pitch (about X), in radians: counter-clockwise triangles are
// front faces, back faces are culled, depth is tested in full precision.
Image RenderMesh(const MeshData& mesh, const Image& texture, int size, float yaw, float pitch,
                 float distance);

} // namespace assetgen
