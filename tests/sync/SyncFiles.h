#pragma once
// Helpers for tests that read real track files: a scratch folder removed at the
// end, and track-file bytes built by hand so that damaged files can be made.
#include <cstdint>
#include <string>
#include <vector>

namespace synctest {

class ScratchFolder {
  public:
    ScratchFolder();
    ~ScratchFolder();
    const std::string& Path() const { return mPath; }
    std::string File(const std::string& name) const { return mPath + "/" + name; }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) const;
    std::vector<uint8_t> Read(const std::string& name) const;

  private:
    std::string mPath;
};

// Appends little-endian fields the way track files hold them.
struct TrackBytes {
    std::vector<uint8_t> bytes;

    TrackBytes& Count(uint64_t count);
    TrackBytes& Key(int32_t row, float value, int8_t type);
    TrackBytes& Raw(std::vector<uint8_t> more);
};

} // namespace synctest
