#include "RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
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

void SetProblem(FileProblem* problem, FileProblem value) {
    if (problem) {
        *problem = value;
    }
}

// An open that failed: missing, or there but not for us. ENXIO is what
// opening a socket gives.
FileProblem ProblemOfOpen(int error) {
    switch (error) {
    case EACCES:
    case EPERM:
        return FILE_UNREADABLE;
    case ENXIO:
        return FILE_NOT_REGULAR;
    default:
        return FILE_MISSING;
    }
}

} // namespace

FILE* OpenRegularFile(const char* path, std::string* reason, int64_t* sizeBytes,
                      FileProblem* problem) {
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a
    // writer; O_NOCTTY: a terminal named here must not become ours.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        SetReason(reason, CannotOpen(error));
        SetProblem(problem, ProblemOfOpen(error));
        return nullptr;
    }
    struct stat info;
    if (fstat(fd, &info) != 0) {
        const int error = errno;
        SetReason(reason, CannotOpen(error));
        SetProblem(problem, ProblemOfOpen(error));
        close(fd);
        return nullptr;
    }
    if (!S_ISREG(info.st_mode)) {
        SetReason(reason, KindOf(info.st_mode));
        SetProblem(problem, FILE_NOT_REGULAR);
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
        const int error = errno;
        SetReason(reason, CannotOpen(error));
        SetProblem(problem, FILE_UNREADABLE);
        close(fd);
        return nullptr;
    }
    if (sizeBytes) {
        *sizeBytes = static_cast<int64_t>(info.st_size);
    }
    SetProblem(problem, FILE_OK);
    return file;
}

bool ReadRegularFile(const char* path, size_t maxBytes, std::string* bytes, std::string* reason,
                     FileProblem* problem) {
    bytes->clear();
    int64_t sizeBytes = 0;
    FILE* file = OpenRegularFile(path, reason, &sizeBytes, problem);
    if (!file) {
        return false;
    }
    // The size at opening only sizes the buffer and refuses a file plainly
    // over the cap; the read loop still holds to the cap whatever the file
    // does meanwhile (grows, shrinks).
    bool tooLarge = sizeBytes < 0 || static_cast<uint64_t>(sizeBytes) > maxBytes;
    if (!tooLarge) {
        bytes->reserve(static_cast<size_t>(sizeBytes));
    }
    char chunk[65536];
    size_t got = 0;
    while (!tooLarge && (got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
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
        SetProblem(problem, FILE_TOO_LARGE);
    } else if (readError != 0) {
        SetReason(reason, std::string("cannot read: ") + std::strerror(readError));
        SetProblem(problem, FILE_READ_FAILED);
    } else {
        return true;
    }
    std::string().swap(*bytes);
    return false;
}

void* OpenRegularFileHook(const char* path, const char* mode) {
    // Readers only: a hook asked to write is a programming error.
    assert(mode != nullptr && std::strcmp(mode, "rb") == 0 &&
           "platform::OpenRegularFileHook(): files are only opened for reading (\"rb\").");
    (void)mode;
    return OpenRegularFile(path);
}

size_t ReadFileHook(void* dest, size_t size, size_t count, void* stream) {
    return std::fread(dest, size, count, static_cast<FILE*>(stream));
}

int CloseFileHook(void* stream) {
    return std::fclose(static_cast<FILE*>(stream));
}

} // namespace platform
