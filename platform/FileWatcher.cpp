#include "FileWatcher.h"

#include <sys/inotify.h>
#include <sys/stat.h>

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace platform {

namespace {

const uint32_t kFolderEvents = IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE |
                               IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF |
                               IN_ONLYDIR;

double NowSec() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string Join(const std::string& folder, const std::string& name) {
    if (folder == ".") {
        return name;
    }
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool Exists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

bool IsFolder(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

FileWatcher::FileWatcher(double settleSec) : mSettleSec(settleSec) {
    mFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (mFd < 0) {
        mOpenErrno = errno;
    }
}

FileWatcher::~FileWatcher() {
    if (mFd >= 0) {
        close(mFd);
    }
}

bool FileWatcher::Ok(std::string* error) const {
    if (mFd < 0) {
        *error = std::string("inotify: cannot watch: ") + std::strerror(mOpenErrno);
        return false;
    }
    return true;
}

bool FileWatcher::AddFolder(const std::string& path, bool wholeTree, const std::string& name,
                            std::string* error) {
    // A file's errors name the file, whose folder is only the means.
    const std::string named = name.empty() ? path : Join(path, name);
    if (mFd < 0) {
        *error = named + ": cannot watch: " + std::strerror(mOpenErrno);
        return false;
    }
    const int wd = inotify_add_watch(mFd, path.c_str(), kFolderEvents);
    if (wd < 0) {
        *error = named + ": cannot watch: " + std::strerror(errno);
        return false;
    }
    // The same folder named twice (a file in a watched tree) shares one watch.
    Folder& folder = mFolders[wd];
    if (folder.path.empty()) {
        folder.path = path;
    }
    folder.wholeTree = folder.wholeTree || wholeTree;
    if (!name.empty()) {
        folder.names.insert(name);
    }
    return true;
}

bool FileWatcher::AddTree(const std::string& path, bool reportFiles, double nowSec,
                          std::string* error) {
    if (!AddFolder(path, true, std::string(), error)) {
        return false;
    }
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) {
        *error = path + ": cannot watch: " + std::strerror(errno);
        return false;
    }
    bool ok = true;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        const std::string child = Join(path, name);
        if (IsFolder(child)) {
            std::string childError;
            if (!AddTree(child, reportFiles, nowSec, &childError)) {
                if (ok) {
                    *error = childError;
                }
                ok = false;
            }
        } else if (reportFiles) {
            Touch(child, false, nowSec);
        }
    }
    closedir(dir);
    return ok;
}

bool FileWatcher::WatchFile(const std::string& path, std::string* error) {
    const size_t slash = path.rfind('/');
    const std::string folder =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty()) {
        *error = path + ": cannot watch: not a file name";
        return false;
    }
    return AddFolder(folder, false, name, error);
}

bool FileWatcher::WatchTree(const std::string& folder, std::string* error) {
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return AddTree(path, false, NowSec(), error);
}

void FileWatcher::Touch(const std::string& path, bool created, double nowSec) {
    auto found = mPending.find(path);
    if (found == mPending.end()) {
        mPending[path] = Pending{nowSec, created};
    } else {
        found->second.lastEventSec = nowSec;
    }
}

void FileWatcher::Drain(double nowSec) {
    if (mFd < 0) {
        return;
    }
    // Aligned for the event records, and large enough for many at once.
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t got = read(mFd, buffer, sizeof buffer);
        if (got <= 0) {
            return; // EAGAIN: nothing more for now
        }
        size_t offset = 0;
        const size_t total = static_cast<size_t>(got);
        while (total - offset >= sizeof(inotify_event)) {
            inotify_event event;
            std::memcpy(&event, buffer + offset, sizeof event);
            if (event.len > total - offset - sizeof(inotify_event)) {
                break;
            }
            const char* rawName = buffer + offset + sizeof(inotify_event);
            offset += sizeof(inotify_event) + event.len;

            auto folder = mFolders.find(event.wd);
            if (event.mask & IN_IGNORED) {
                if (folder != mFolders.end()) {
                    mFolders.erase(folder);
                }
                continue;
            }
            if (folder == mFolders.end() || event.len == 0) {
                continue; // events of the folder itself, or of a watch since dropped
            }
            const std::string name(rawName, strnlen(rawName, event.len));
            const Folder current = folder->second;
            const std::string path = Join(current.path, name);
            if (event.mask & IN_ISDIR) {
                if (current.wholeTree && (event.mask & (IN_CREATE | IN_MOVED_TO))) {
                    // Files may already be inside a folder made or moved in.
                    std::string ignored;
                    AddTree(path, true, nowSec, &ignored);
                }
                continue;
            }
            if (!current.wholeTree && current.names.count(name) == 0) {
                continue;
            }
            Touch(path, (event.mask & (IN_CREATE | IN_MOVED_TO)) != 0, nowSec);
        }
    }
}

std::vector<std::string> FileWatcher::Poll() {
    const double nowSec = NowSec();
    Drain(nowSec);
    std::vector<std::string> settled;
    for (auto it = mPending.begin(); it != mPending.end();) {
        if (nowSec - it->second.lastEventSec < mSettleSec) {
            ++it;
            continue;
        }
        if (!it->second.createdFirst || Exists(it->first)) {
            settled.push_back(it->first);
        }
        it = mPending.erase(it);
    }
    return settled;
}

} // namespace platform
