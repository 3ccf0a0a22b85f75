#pragma once
// A small run folder made by a test: tiny solid-colour images, one-triangle
// meshes, trivial shaders and track files, so that each layer of the frame
// can be recognised by its colour in the pixels read back.
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct Rgba {
    uint8_t r, g, b, a;
};

class DemoFolder {
  public:
    // Makes the folder under the system's temporary folder, with every asset.
    DemoFolder();
    // Removes the folder.
    ~DemoFolder();

    const std::string& path() const { return mPath; }

    void WriteImage(const std::string& name, int width, int height, Rgba colour) const;
    // A track of one step key: the value holds from row 0 on.
    void SetTrack(const std::string& name, float value) const;
    // A track from (row, value, type) keys.
    struct Key {
        int32_t row;
        float value;
        int8_t type;
    };
    void SetTrackKeys(const std::string& name, const std::vector<Key>& keys) const;
    void RemoveTracks() const;
    void Remove(const std::string& name) const;

    // Minimal LWO2 meshes: one coloured triangle facing the viewer, and a
    // closed tetrahedron.
    static std::vector<uint8_t> TriangleLwo2(float size);
    static std::vector<uint8_t> TetrahedronLwo2(float size);

  private:
    void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) const;
    std::string mPath;
};

} // namespace testsupport
