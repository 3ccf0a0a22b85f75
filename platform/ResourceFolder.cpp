#include "ResourceFolder.h"

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

bool IsFolder(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsFile(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

std::string RunFolder() {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) {
        return std::string();
    }
    path[length] = '\0';
    char* slash = std::strrchr(path, '/');
    if (!slash) {
        return std::string();
    }
    slash[1] = '\0';
    return std::string(path);
}

bool EnterRunFolder() {
    if (IsFolder("data")) {
        return true;
    }
    const std::string folder = RunFolder();
    if (folder.empty() || !IsFolder(folder + "data")) {
        return false;
    }
    return chdir(folder.c_str()) == 0;
}

bool ResourcePath(const char* name, char* buffer, size_t bufferSize) {
    if (bufferSize == 0) {
        return false;
    }
    buffer[0] = '\0';
    if (!name || name[0] == '\0') {
        return false;
    }
    // The resource folder is the working directory: start-up makes the run
    // folder current (EnterRunFolder), and tools enter the folder they render.
    std::string path = name;
    if (name[0] != '/') {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd)) {
            return false;
        }
        path = std::string(cwd) + "/" + name;
    }
    if (!IsFile(path) || path.size() + 1 > bufferSize) {
        return false;
    }
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return true;
}

} // namespace platform
