#include "Mp4Check.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

uint64_t BigEndian(const unsigned char* bytes, int count) {
    uint64_t value = 0;
    for (int i = 0; i < count; ++i) {
        value = value << 8 | bytes[i];
    }
    return value;
}

} // namespace

// ffmpeg exits 0 even when it could not write an mp4's trailer (on a full
// disk), leaving a file without its index. The top-level boxes of a whole
// file tile it exactly, and one of them is the index, 'moov'. Other
// containers are taken on ffmpeg's word.
bool OutputLooksWhole(int fd, const std::string& path) {
    std::string extension = path.substr(std::min(path.size(), path.rfind('.')));
    for (char& c : extension) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (extension != ".mp4" && extension != ".m4v" && extension != ".mov") {
        return true;
    }
    struct stat info;
    if (fstat(fd, &info) != 0) {
        return false;
    }
    const uint64_t fileSize = static_cast<uint64_t>(info.st_size);
    uint64_t offset = 0;
    bool index = false;
    while (offset < fileSize) {
        const uint64_t left = fileSize - offset;
        unsigned char header[16];
        if (left < 8 || pread(fd, header, 8, static_cast<off_t>(offset)) != 8) {
            return false;
        }
        uint64_t size = BigEndian(header, 4);
        uint64_t headerSize = 8;
        if (size == 1) {
            if (left < 16 || pread(fd, header + 8, 8, static_cast<off_t>(offset + 8)) != 8) {
                return false;
            }
            size = BigEndian(header + 8, 8);
            headerSize = 16;
        } else if (size == 0) {
            size = left; // the last box, to the end of the file
        }
        if (size < headerSize || size > left) {
            return false;
        }
        index = index || std::memcmp(header + 4, "moov", 4) == 0;
        offset += size;
    }
    return index;
}
