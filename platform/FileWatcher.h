#pragma once
// Watches files and folder trees for changes (Linux inotify) and reports each
// changed file once its burst of events has settled. An editor's save is a
// burst: a write in pieces, or a new file renamed over the old one, or a
// delete and a re-create; each must lead to one reload, made after the file
// is complete, so a path is reported only after no event has touched it for
// the settle time (75 ms by default).
//
// A file is watched through its folder, so that a file replaced by a rename
// (a new inode) is still seen. A tree is watched folder by folder, and
// folders made in it later are watched as they appear.
//
// A watched folder (a tree, or the folder of a watched file) that is deleted
// or moved away is watched again as soon as a folder is back under its name:
// the files in it then count as changed, and FoldersBack names the folder.
// Each Poll also stats these folders: the kernel's own word that a folder
// was deleted waits until nothing holds a file in it open (the music, say).
//
// Files that come and go inside one burst (an editor's temporary or backup
// files) are not reported: a path whose first event was its creation and that
// is gone when the burst settles never existed as far as the reader cares. A
// file that existed and was deleted is reported.
//
// Poll never blocks; call it once a frame. Main thread (one thread at a time).
// Owns its inotify descriptor.
//
// Every path that could not be watched (inotify's limits used up, a folder
// that may not be read), at the start or later, is kept for TakeFailures.
//
// It does NOT read the files, report folders, or see changes made while the
// kernel's event queue overflowed (a burst of more than ~16,000 events).
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace platform {

class FileWatcher {
  public:
    // inotify_add_watch's signature: tests give one that fails for some
    // paths, as a system whose watch limit is used up does.
    using AddWatchFunction = int (*)(int fd, const char* path, uint32_t mask);

    // addWatch null: inotify_add_watch.
    explicit FileWatcher(double settleSec = 0.075, AddWatchFunction addWatch = nullptr);
    ~FileWatcher();
    FileWatcher(const FileWatcher&) = delete;
    FileWatcher& operator=(const FileWatcher&) = delete;

    // False with *error "PATH: cannot watch: reason" when inotify is not
    // available; every Watch call then fails too.
    bool Ok(std::string* error) const;

    // Watches the file at path (which need not exist yet; its folder must).
    // It is reported as path, exactly as given. False with *error
    // "PATH: cannot watch: reason".
    bool WatchFile(const std::string& path, std::string* error);

    // Watches every file under folder, now and later. Files are reported as
    // folder + "/" + their path below it. False with *error
    // "FOLDER: cannot watch: reason" (a subfolder that cannot be watched is
    // named the same way, and the rest is still watched).
    bool WatchTree(const std::string& folder, std::string* error);

    // Takes the events that have come in and returns the files whose burst
    // has settled, each once, in sorted order.
    std::vector<std::string> Poll();

    // The folders watched again since the last call, as they were named to
    // WatchTree or WatchFile (a file's folder: its path up to the last '/').
    std::vector<std::string> TakeFoldersBack();

    // Every path that could not be watched since the last call, once each,
    // with the reason: "inotify's watch limit is used up
    // (fs.inotify.max_user_watches)", or the system's text.
    struct Failure {
        std::string path;
        std::string reason;
    };
    std::vector<Failure> TakeFailures();

  private:
    struct Folder {
        std::string path;       // as the caller named it, no trailing '/'
        bool wholeTree = false; // every file and subfolder, or only names
        std::set<std::string> names;
    };
    struct Pending {
        double lastEventSec = 0.0;
        bool createdFirst = false;
    };

    // A folder named to WatchTree or WatchFile, kept to watch it again.
    struct Root {
        bool wholeTree = false;
        std::set<std::string> names;
        // The folder watched under the name; lost when none is now.
        uint64_t device = 0;
        uint64_t inode = 0;
        bool lost = false;
    };

    bool AddFolder(const std::string& path, bool wholeTree, const std::string& name,
                   std::string* error);
    void Fail(const std::string& path, int error, std::string* message);
    // By value: callers pass a path held by a folder this erases.
    void LoseRoot(std::string path);
    Root& AddRoot(const std::string& path);
    void CheckRoots(double nowSec);
    // Watches path's subfolders; with reportFiles, files already in them count
    // as changed (they were made before the watch could see them).
    bool AddTree(const std::string& path, bool reportFiles, double nowSec, std::string* error);
    void Drain(double nowSec);
    void Touch(const std::string& path, bool created, double nowSec);

    int mFd = -1;
    int mOpenErrno = 0;
    int mLastErrno = 0;
    double mSettleSec;
    AddWatchFunction mAddWatch;
    std::map<int, Folder> mFolders;
    std::map<std::string, Pending> mPending;
    std::map<std::string, Root> mRoots;
    std::vector<std::string> mBack;
    std::vector<Failure> mFailures;
};

// The failures as one phrase, paths grouped by reason in the order they came:
// "cannot watch data, data/a: REASON; cannot watch b: OTHER REASON". Bytes
// of a path that are not printable are written as \xNN.
std::string DescribeFailures(const std::vector<FileWatcher::Failure>& failures);

} // namespace platform
