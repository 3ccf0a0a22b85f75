/*
 * Turns data names into checked file paths and reads data files, finds the running executable
 * through /proc/self/exe, and picks the run folder at start-up. ReadDataFile hands the checks to
 * ReadRegularFile, which makes them on the opened descriptor, then maps its FileProblem onto
 * DataPathResult so that both routes print DataPathProblem's wording. EnterRunFolder tries
 * candidate folders in a fixed order, probing each for data/ (and, for the working folder, a track
 * file), then changes into the first that fits.
 */
#include "ResourceFolder.h"

#include "RegularFile.h"

#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// stat follows symlinks, so a link to a folder counts as a folder.
bool IsFolder(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// "a" and "a/" both give "a/x" for name "x"; an empty folder gives plain "x", relative to the
// working directory.
std::string InFolder(const std::string& folder, const char* name) {
    if (folder.empty()) {
        return name;
    }
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool EndsWith(const char* text, const char* suffix) {
    const size_t length = std::strlen(text);
    const size_t suffixLength = std::strlen(suffix);
    return length >= suffixLength && std::strcmp(text + length - suffixLength, suffix) == 0;
}

// The running executable's absolute path; empty if unknown.
std::string ExecutablePath() {
    char path[4096];
    // readlink writes no NUL, so one byte is kept free for it.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) {
        return std::string();
    }
    path[length] = '\0';
    return std::string(path);
}

} // namespace

DataPathResult ResolveDataPath(const std::string& name, std::string* path) {
    if (name.empty()) {
        return DATAPATH_EMPTY;
    }
    if (name.size() > kMaxDataPathBytes) {
        return DATAPATH_TOO_LONG;
    }
    struct stat info;
    // stat follows symlinks: a dangling link reads as missing, a link to a regular file resolves.
    if (stat(name.c_str(), &info) != 0) {
        return DATAPATH_MISSING;
    }
    if (!S_ISREG(info.st_mode)) {
        return DATAPATH_NOT_A_FILE;
    }
    if (access(name.c_str(), R_OK) != 0) {
        return DATAPATH_UNREADABLE;
    }
    *path = name;
    return DATAPATH_OK;
}

std::string DataPathProblem(const std::string& name, DataPathResult result) {
    switch (result) {
    case DATAPATH_OK:
        return name;
    case DATAPATH_EMPTY:
        return "(no name): no such file";
    case DATAPATH_TOO_LONG:
        return name + ": path longer than " + std::to_string(kMaxDataPathBytes) + " bytes";
    case DATAPATH_MISSING:
        return name + ": no such file";
    case DATAPATH_NOT_A_FILE:
        return name + ": not a regular file";
    case DATAPATH_UNREADABLE:
        return name + ": not readable";
    }
    // Reached only for a value outside the enum.
    return name;
}

bool ReadDataFile(const std::string& name, size_t maxBytes, std::string* bytes,
                  std::string* error) {
    bytes->clear();
    DataPathResult result = DATAPATH_OK;
    std::string reason;
    if (name.empty()) {
        result = DATAPATH_EMPTY;
    } else if (name.size() > kMaxDataPathBytes) {
        result = DATAPATH_TOO_LONG;
    } else {
        FileProblem problem = FILE_OK;
        if (ReadRegularFile(name.c_str(), maxBytes, bytes, &reason, &problem)) {
            return true;
        }
        // The default leaves result at DATAPATH_OK, which below selects the reader's own reason
        // instead of DataPathProblem.
        switch (problem) {
        case FILE_MISSING:
            result = DATAPATH_MISSING;
            break;
        case FILE_NOT_REGULAR:
            result = DATAPATH_NOT_A_FILE;
            break;
        case FILE_UNREADABLE:
            result = DATAPATH_UNREADABLE;
            break;
        default:
            // Too large, or the read failed: the reader's words.
            break;
        }
    }
    if (error != nullptr) {
        *error = result != DATAPATH_OK ? DataPathProblem(name, result) : name + ": " + reason;
    }
    return false;
}

std::string AbsoluteDataPath(const std::string& name) {
    if (name.empty() || name[0] == '/') {
        return name;
    }
    const std::string folder = WorkingFolder();
    // With the working folder "/home/u", name "track" becomes "/home/u/track"; when getcwd fails,
    // the relative name is returned unchanged.
    return folder.empty() ? name : InFolder(folder, name.c_str());
}

std::string WorkingFolder() {
    char cwd[4096];
    return getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string();
}

std::string RunFolder() {
    const std::string path = ExecutablePath();
    const size_t slash = path.rfind('/');
    // "/opt/game/bin/run" gives "/opt/game/bin/", keeping the slash.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ExecutableName() {
    const std::string path = ExecutablePath();
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(slash + 1);
}

bool HasDataFolder(const std::string& folder) {
    return IsFolder(InFolder(folder, "data"));
}

bool HasFileLike(const std::string& folder, const char* prefix, const char* suffix) {
    // An empty folder is listed as ".", while InFolder leaves the entry name relative, so the stat
    // below looks in the same place.
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) {
        return false;
    }
    bool found = false;
    while (dirent* entry = readdir(dir)) {
        if (std::strncmp(entry->d_name, prefix, std::strlen(prefix)) != 0 ||
            !EndsWith(entry->d_name, suffix)) {
            continue;
        }
        struct stat info;
        // The check uses stat, not the entry's type, so a symlink to a regular file also counts.
        if (stat(InFolder(folder, entry->d_name).c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}

bool EnterRunFolder(const char* trackPrefix, const char* trackSuffix) {
    if (HasDataFolder("") && HasFileLike("", trackPrefix, trackSuffix)) {
        return true;
    }
    const std::string folder = RunFolder();
    if (!folder.empty() && HasDataFolder(folder)) {
        // A failed chdir returns false at once; the later candidates are not tried.
        return chdir(folder.c_str()) == 0;
    }
    // Installed (a package, or the unpacked release archive): the executable
    // sits in PREFIX/bin and its data in PREFIX/share/hat-trick.
    const std::string installed = folder.empty() ? folder : folder + "../share/hat-trick/";
    if (!installed.empty() && HasDataFolder(installed)) {
        return chdir(installed.c_str()) == 0;
    }
    // No better folder: a working folder with data/ alone still serves.
    return HasDataFolder("");
}

} // namespace platform
