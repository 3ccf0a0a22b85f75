/*
 * Gives the sync tests a temporary folder and hand-built track-file bytes. A `ScratchFolder` is
 * made once per test, filled with `Write` and checked with `Read`, then removed with everything in
 * it when it goes out of scope. `TrackBytes` appends the fields of a track file in little-endian
 * order, so tests can write sound files as well as damaged ones through `Raw`.
 */
#include "SyncFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace synctest {

ScratchFolder::ScratchFolder() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/sync_tests.XXXXXX";
    // `mkdtemp` replaces the trailing XXXXXX in place, so the folder name ends up in `pattern`; on
    // failure the test is marked failed but goes on with the unchanged pattern.
    if (mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "mkdtemp failed";
    }
    mPath = pattern;
}

ScratchFolder::~ScratchFolder() {
    std::error_code ec;
    // The `error_code` overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(mPath, ec);
}

void ScratchFolder::Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    FILE* f = std::fopen(File(name).c_str(), "wb");
    // A failing ASSERT here returns only from `Write`, not from the calling test.
    ASSERT_NE(f, nullptr) << File(name);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
}

std::vector<uint8_t> ScratchFolder::Read(const std::string& name) const {
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(File(name).c_str(), "rb");
    if (f == nullptr) {
        ADD_FAILURE() << "cannot open " << File(name);
        return bytes;
    }
    int c;
    // Reads byte by byte to end of file; a missing file gives an empty vector and a test failure.
    while ((c = std::fgetc(f)) != EOF) {
        bytes.push_back(static_cast<uint8_t>(c));
    }
    std::fclose(f);
    return bytes;
}

TrackBytes& TrackBytes::Count(uint64_t count) {
    // Eight bytes, lowest first: a count of 3 becomes 03 00 00 00 00 00 00 00.
    for (int i = 0; i < 8; ++i) {
        bytes.push_back(static_cast<uint8_t>(count >> (8 * i)));
    }
    return *this;
}

// One key is 9 bytes: row and float bits, each 4 bytes lowest first, then the type byte.
TrackBytes& TrackBytes::Key(int32_t row, float value, int8_t type) {
    uint32_t bits[2];
    std::memcpy(&bits[0], &row, 4);
    std::memcpy(&bits[1], &value, 4);
    for (uint32_t word : bits) {
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<uint8_t>(word >> (8 * i)));
        }
    }
    bytes.push_back(static_cast<uint8_t>(type));
    return *this;
}

TrackBytes& TrackBytes::Raw(std::vector<uint8_t> more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
    return *this;
}

} // namespace synctest
