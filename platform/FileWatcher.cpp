#include "FileWatcher.h"

#include "Printable.h"
#include "ResourceFolder.h"

#include <sys/inotify.h>
#include <sys/stat.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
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

bool IsUnder(const std::string& path, const std::string& folder) {
    return path == folder ||
           (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
            (folder.back() == '/' || path[folder.size()] == '/'));
}

// The system's words for these name the wrong thing ("No space left on
// device"); the maker can raise the limit once told which it is.
std::string WatchProblem(int error) {
    switch (error) {
    case ENOSPC:
        return "inotify's watch limit is used up (fs.inotify.max_user_watches)";
    case EMFILE:
        return "inotify's instance limit (fs.inotify.max_user_instances) or the open-file "
               "limit is used up";
    default:
        return std::strerror(error);
    }
}

int RealAddWatch(int fd, const char* path, uint32_t mask) {
    return inotify_add_watch(fd, path, mask);
}

} // namespace

FileWatcher::FileWatcher(double settleSec, AddWatchFunction addWatch)
    : mSettleSec(settleSec), mAddWatch(addWatch ? addWatch : RealAddWatch) {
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
        *error = "inotify: cannot watch: " + WatchProblem(mOpenErrno);
        return false;
    }
    return true;
}

void FileWatcher::Fail(const std::string& path, int error, std::string* message) {
    mLastErrno = error;
    const std::string reason = WatchProblem(error);
    *message = path + ": cannot watch: " + reason;
    for (const Failure& failure : mFailures) {
        if (failure.path == path) {
            return;
        }
    }
    mFailures.push_back(Failure{path, reason});
}

bool FileWatcher::AddFolder(const std::string& path, bool wholeTree, const std::string& name,
                            std::string* error) {
    // A file's errors name the file, whose folder is only the means.
    const std::string named = name.empty() ? path : Join(path, name);
    if (mFd < 0) {
        Fail(named, mOpenErrno, error);
        return false;
    }
    const int wd = mAddWatch(mFd, path.c_str(), kFolderEvents);
    if (wd < 0) {
        Fail(named, errno, error);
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
        Fail(path, errno, error);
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
    if (!AddFolder(folder, false, name, error)) {
        return false;
    }
    AddRoot(folder).names.insert(name);
    return true;
}

bool FileWatcher::WatchTree(const std::string& folder, std::string* error) {
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    // A subfolder that cannot be watched leaves the rest watched, so the
    // tree is a root to watch again all the same.
    const bool ok = AddTree(path, false, NowSec(), error);
    for (const auto& entry : mFolders) {
        if (entry.second.path == path) {
            AddRoot(path).wholeTree = true;
            break;
        }
    }
    return ok;
}

FileWatcher::Root& FileWatcher::AddRoot(const std::string& path) {
    auto found = mRoots.find(path);
    if (found != mRoots.end()) {
        return found->second;
    }
    Root& root = mRoots[path];
    struct stat info;
    if (stat(path.c_str(), &info) == 0) {
        root.device = info.st_dev;
        root.inode = info.st_ino;
    }
    return root;
}

void FileWatcher::LoseRoot(std::string path) {
    // A folder moved away keeps its watches, which would report its files
    // under the old names; a deleted one's watches are going anyway.
    for (auto it = mFolders.begin(); it != mFolders.end();) {
        if (IsUnder(it->second.path, path)) {
            inotify_rm_watch(mFd, it->first);
            it = mFolders.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& root : mRoots) {
        if (IsUnder(root.first, path)) {
            root.second.lost = true;
        }
    }
}

void FileWatcher::CheckRoots(double nowSec) {
    for (auto& entry : mRoots) {
        const std::string& path = entry.first;
        Root& root = entry.second;
        struct stat info;
        const bool present = stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        if (!present) {
            if (!root.lost) {
                LoseRoot(path);
            }
            continue;
        }
        if (!root.lost && info.st_dev == root.device && info.st_ino == root.inode) {
            continue;
        }
        if (!root.lost) {
            // Another folder under the name: the old one's watches go.
            LoseRoot(path);
        }
        root.lost = false;
        root.device = info.st_dev;
        root.inode = info.st_ino;
        std::string error;
        bool ok = true;
        if (root.wholeTree) {
            // The files in it were made before the watch could see them.
            ok = AddTree(path, true, nowSec, &error) && ok;
        }
        for (const std::string& name : root.names) {
            if (AddFolder(path, false, name, &error)) {
                if (Exists(Join(path, name))) {
                    Touch(Join(path, name), false, nowSec);
                }
            } else {
                ok = false;
            }
        }
        if (!ok && mLastErrno == ENOENT) {
            // Gone again between the look and the watch: the next Poll tries
            // again, and names nothing meanwhile.
            LoseRoot(path);
            mFailures.erase(
                std::remove_if(mFailures.begin(), mFailures.end(),
                               [&](const Failure& failure) { return IsUnder(failure.path, path); }),
                mFailures.end());
            continue;
        }
        // A folder that came back but cannot be watched (the limit used up)
        // is named once, and not tried again until it changes again.
        if (ok) {
            mBack.push_back(path);
        }
    }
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
            // A root deleted or moved away (a new folder under its name may
            // even have the old one's inode number, so the stat in
            // CheckRoots cannot tell): watched again when it is back.
            if (folder != mFolders.end() && (event.mask & (IN_IGNORED | IN_MOVE_SELF))) {
                auto root = mRoots.find(folder->second.path);
                if (root != mRoots.end() && !root->second.lost) {
                    LoseRoot(folder->second.path);
                    continue;
                }
            }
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
    CheckRoots(nowSec);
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

std::string DescribeFailures(const std::vector<FileWatcher::Failure>& failures) {
    std::vector<std::string> reasons;
    std::map<std::string, std::string> paths;
    for (const FileWatcher::Failure& failure : failures) {
        std::string& list = paths[failure.reason];
        if (list.empty()) {
            reasons.push_back(failure.reason);
        } else {
            list += ", ";
        }
        list += Printable(failure.path, kMaxDataPathBytes);
    }
    std::string text;
    for (const std::string& reason : reasons) {
        text +=
            (text.empty() ? "cannot watch " : "; cannot watch ") + paths[reason] + ": " + reason;
    }
    return text;
}

std::vector<std::string> FileWatcher::TakeFoldersBack() {
    std::vector<std::string> back;
    back.swap(mBack);
    return back;
}

std::vector<FileWatcher::Failure> FileWatcher::TakeFailures() {
    std::vector<Failure> failures;
    failures.swap(mFailures);
    return failures;
}

} // namespace platform
