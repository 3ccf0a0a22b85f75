/*
 * Keeps a source file's text in memory along with an undo history, and writes every change to disk
 * atomically through a temporary file that is renamed over the path. Refresh reads the file back
 * from disk. When the disk text differs from the held text, Refresh takes the disk text and clears
 * the history. Apply writes new text and records the step. Undo and Redo write a recorded side of
 * a step, and put the history back where it was if the write fails.
 */
#include "SourceFile.h"

#include "RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// As TrackSource's reader: sources are tens of kilobytes.
const size_t kMaxSourceBytes = 16u * 1024 * 1024;

// Examples: "a/b.txt" gives "a", "/b.txt" gives "/", and "b.txt" gives ".".
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

// The temporary file sits in the path's own folder, so the final rename stays on one filesystem
// and replaces the file in a single step.
bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string* error) {
    const std::string folder = FolderOf(path);
    // A dot file, so that a listing (and the file watcher's burst rule) takes
    // it for what it is.
    std::string name = folder + "/." + BaseOf(path) + ".XXXXXX";
    // mkstemp overwrites the XXXXXX in place, so it needs a writable, NUL-terminated buffer; this
    // buffer then holds the real temporary name that later unlink and rename calls use.
    std::vector<char> temporary(name.begin(), name.end());
    temporary.push_back('\0');
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        *error = path + ": cannot write a temporary file beside it: " + std::strerror(errno);
        return false;
    }
    // errno is saved first because close and unlink may overwrite it before the message is built.
    const auto fail = [&](const char* what) {
        const int code = errno;
        close(fd);
        unlink(temporary.data());
        *error = path + ": cannot " + what + ": " + std::strerror(code);
        return false;
    };
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A write of zero bytes counts as a failure, so the loop cannot spin forever without
        // making progress.
        if (n <= 0) {
            return fail("write");
        }
        written += static_cast<size_t>(n);
    }
    struct stat old;
    // An existing file keeps its permission bits after the replace; a new file gets 0644.
    const mode_t mode = stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    if (fchmod(fd, mode) != 0 || fsync(fd) != 0) {
        return fail("write");
    }
    // A deferred write error can first be reported by close, so a failing close still discards the
    // temporary file.
    if (close(fd) != 0) {
        const int code = errno;
        unlink(temporary.data());
        *error = path + ": cannot write: " + std::strerror(code);
        return false;
    }
    if (rename(temporary.data(), path.c_str()) != 0) {
        const int code = errno;
        unlink(temporary.data());
        *error = path + ": cannot replace: " + std::strerror(code);
        return false;
    }
    // The folder is not fsynced: the rename is atomic without it, and the
    // second fsync doubled an edit's cost (some 5 ms on a shared disk) for
    // the durability of the rename alone across a power cut.
    return true;
}

SourceFile::Change SourceFile::Refresh(std::string* error, bool* cleared) {
    std::string text;
    std::string reason;
    if (cleared != nullptr) {
        *cleared = false;
    }
    if (!platform::ReadRegularFile(mPath.c_str(), kMaxSourceBytes, &text, &reason)) {
        *error = mPath + ": " + reason;
        return CHANGE_FAILED;
    }
    // When the text is unchanged, the history is kept. The history is only dropped when the file
    // was changed from outside.
    if (text == mText) {
        return CHANGE_NONE;
    }
    if (cleared != nullptr) {
        *cleared = mHistory.UndoCount() + mHistory.RedoCount() > 0;
    }
    mHistory.Clear();
    mText = std::move(text);
    return CHANGE_OUTSIDE;
}

bool SourceFile::Write(const std::string& text, std::string* error) {
    if (!WriteFileAtomically(mPath, text, error)) {
        return false;
    }
    mText = text;
    return true;
}

bool SourceFile::Apply(const std::string& text, const std::string& note, std::string* error) {
    // The old text is copied here because Write replaces mText.
    const std::string before = mText;
    if (!Write(text, error)) {
        return false;
    }
    mHistory.Push(before, text, note);
    return true;
}

bool SourceFile::Undo(std::string* note, std::string* error) {
    error->clear();
    const EditHistory::Step* step = mHistory.Undo();
    if (step == nullptr) {
        return false;
    }
    *note = step->note;
    // If the write fails, Redo steps the history forward again, so this same step stays the next
    // one to undo.
    if (!Write(step->before, error)) {
        mHistory.Redo();
        return false;
    }
    return true;
}

bool SourceFile::Redo(std::string* note, std::string* error) {
    error->clear();
    const EditHistory::Step* step = mHistory.Redo();
    if (step == nullptr) {
        return false;
    }
    *note = step->note;
    if (!Write(step->after, error)) {
        mHistory.Undo();
        return false;
    }
    return true;
}
