#pragma once
// A small LWO2 writer: one layer of triangles with one UV map, one surface and
// one still-image clip, laid out as the demo's reader reads them (big-endian,
// chunks padded to even sizes, VX indices, TAGS before PTAG and SURF, CLIP
// before the SURF whose block names it).
//
// It does NOT write n-gons, per-polygon maps, several surfaces or envelopes.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace assetgen {

struct Vec3 {
    float x, y, z;
};

struct MeshData {
    std::vector<Vec3> points;
    // One (u, v) per point; v runs upwards, the LightWave way.
    std::vector<std::array<float, 2>> uvs;
    // Counter-clockwise seen from outside.
    std::vector<std::array<uint32_t, 3>> triangles;
    std::string surfaceName;
    Vec3 colour{1.0f, 1.0f, 1.0f};
    // The clip's file name, a path that begins with "data/".
    std::string texturePath;
};

std::vector<uint8_t> EncodeLwo2(const MeshData& mesh);
// Prints one line naming the file and returns false when it cannot be written.
bool SaveLwo2(const std::string& path, const MeshData& mesh);

} // namespace assetgen
