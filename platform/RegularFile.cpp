#include "RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) {
        return "is a folder, not a regular file";
    }
    if (S_ISFIFO(mode)) {
        return "is a FIFO, not a regular file";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "is a device, not a regular file";
    }
    if (S_ISSOCK(mode)) {
        return "is a socket, not a regular file";
    }
    return "is not a regular file";
}

std::string CannotOpen(int error) {
    return std::string("cannot open: ") + std::strerror(error);
}

void SetReason(std::string* reason, const std::string& text) {
    if (reason) {
        *reason = text;
    }
}

} // namespace

FILE* OpenRegularFile(const char* path, std::string* reason, int64_t* sizeBytes) {
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a
    // writer; O_NOCTTY: a terminal named here must not become ours.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        SetReason(reason, CannotOpen(errno));
        return nullptr;
    }
    struct stat info;
    if (fstat(fd, &info) != 0) {
        SetReason(reason, CannotOpen(errno));
        close(fd);
        return nullptr;
    }
    if (!S_ISREG(info.st_mode)) {
        SetReason(reason, KindOf(info.st_mode));
        close(fd);
        return nullptr;
    }
    // Reads of a regular file never block anyway; the flag is cleared so that
    // the stream behaves exactly as one from fopen.
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) {
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    FILE* file = fdopen(fd, "rb");
    if (!file) {
        SetReason(reason, CannotOpen(errno));
        close(fd);
        return nullptr;
    }
    if (sizeBytes) {
        *sizeBytes = static_cast<int64_t>(info.st_size);
    }
    return file;
}

bool ReadRegularFile(const char* path, size_t maxBytes, std::string* bytes, std::string* reason) {
    bytes->clear();
    FILE* file = OpenRegularFile(path, reason);
    if (!file) {
        return false;
    }
    char chunk[65536];
    size_t got = 0;
    bool tooLarge = false;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        if (got > maxBytes - bytes->size()) {
            tooLarge = true;
            break;
        }
        bytes->append(chunk, got);
    }
    const int readError = std::ferror(file) ? errno : 0;
    std::fclose(file);
    if (tooLarge) {
        SetReason(reason, "is larger than " + std::to_string(maxBytes) + " bytes");
    } else if (readError != 0) {
        SetReason(reason, std::string("cannot read: ") + std::strerror(readError));
    } else {
        return true;
    }
    bytes->clear();
    return false;
}

} // namespace platform
