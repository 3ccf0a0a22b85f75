/*
 * Keeps the temporary file's path, its final name, whether it exists and the encoder's pid in
 * fixed globals, which the SIGINT/SIGTERM handler reads without allocating. CreateTemp,
 * DiscardTemp and CommitTemp change that state only while SignalsHeld blocks both signals, so the
 * handler sees it either before or after each change. InstallInterruptHandlers must run first; it
 * also records the umask that new temporary files take.
 */
#include "TempFile.h"

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

char gTempPath[4096];
char gFinalPath[4096]; // the name the temporary file would have taken
// sig_atomic_t and volatile, so the handler reads the value the main thread last stored.
volatile sig_atomic_t gTempActive = 0;
volatile sig_atomic_t gEncoderPid = 0;
mode_t gUmask = 022;

// Appends text to line, within its size; only what a signal handler may call.
void Append(char* line, size_t size, const char* text) {
    size_t used = strlen(line);
    // Leaves room for the terminating zero and cuts off any text that does not fit.
    while (*text != '\0' && used + 1 < size) {
        line[used++] = *text++;
    }
    line[used] = '\0';
}

void OnInterrupt(int signalNumber) {
    const pid_t encoder = gEncoderPid;
    if (encoder > 0) {
        // SIGKILL and then waitpid, so the encoder has ended before the file it writes is removed.
        kill(encoder, SIGKILL);
        waitpid(encoder, nullptr, 0);
    }
    // A new line first: the progress line ends in a carriage return.
    char line[4200] = "\ndemo-render: interrupted";
    if (gTempActive) {
        unlink(gTempPath);
        Append(line, sizeof line, "; nothing written to ");
        Append(line, sizeof line, gFinalPath);
    }
    Append(line, sizeof line, "\n");
    const ssize_t written = write(STDERR_FILENO, line, strlen(line));
    (void)written;
    // The action is reset to the default and the signal raised again, so the process ends by that
    // signal, with the status a parent expects of it.
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

} // namespace

SignalsHeld::SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGTERM);
    sigprocmask(SIG_BLOCK, &held, &mSaved);
}

SignalsHeld::~SignalsHeld() {
    sigprocmask(SIG_SETMASK, &mSaved, nullptr);
}

void InstallInterruptHandlers() {
    // Failed writes to ffmpeg come back as EPIPE and are reported; the
    // default would end the process silently with the cut file in place.
    signal(SIGPIPE, SIG_IGN);
    struct sigaction action = {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // umask can only be read by setting it, so it is set to 0 and restored at once.
    gUmask = umask(0);
    umask(gUmask);
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

int CreateTemp(const std::string& finalPath) {
    assert(!gTempActive && "CreateTemp(): the previous temporary file is still open.");
    const size_t slash = finalPath.rfind('/');
    // With no slash, rfind gives npos and slash + 1 wraps to 0, so folder is empty and name is the
    // whole path.
    const std::string folder = finalPath.substr(0, slash + 1);
    const std::string name = finalPath.substr(slash + 1);
    const size_t dot = name.rfind('.');
    // A leading dot is not an extension: "out/demo.mp4" gives "out/.demo.XXXXXX.mp4", while ".cfg"
    // gives "..cfg.XXXXXX".
    const std::string extension = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
    const std::string stem = name.substr(0, name.size() - extension.size());
    const std::string pattern = folder + "." + stem + ".XXXXXX" + extension;
    if (pattern.size() >= sizeof gTempPath) {
        std::fprintf(stderr, "demo-render: the path %s is too long\n", finalPath.c_str());
        return -1;
    }
    SignalsHeld held;
    std::memcpy(gTempPath, pattern.c_str(), pattern.size() + 1);
    // Shorter than the pattern, so it fits.
    std::memcpy(gFinalPath, finalPath.c_str(), finalPath.size() + 1);
    // The suffix length keeps the extension after the six replaced characters; O_CLOEXEC keeps the
    // descriptor out of the encoder child.
    const int fd = mkostemps(gTempPath, static_cast<int>(extension.size()), O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "demo-render: cannot create a file in %s: %s\n",
                     FolderOf(finalPath).c_str(), std::strerror(errno));
        return -1;
    }
    // mkstemp makes it private; give it the mode any new file gets.
    fchmod(fd, 0666 & ~gUmask);
    gTempActive = 1;
    return fd;
}

void DiscardTemp() {
    SignalsHeld held;
    if (gTempActive) {
        unlink(gTempPath);
        gTempActive = 0;
    }
}

bool CommitTemp(int fd, const std::string& finalPath) {
    const bool synced = fsync(fd) == 0;
    // errno is saved after each call, since the next call may overwrite it.
    const int syncError = errno;
    const bool closed = close(fd) == 0;
    const int closeError = errno;
    // Held from here on, so the rename and the clearing of gTempActive happen with no handler
    // between them to unlink the file or misreport it.
    SignalsHeld held;
    if (!synced || !closed || rename(gTempPath, finalPath.c_str()) != 0) {
        const int error = !synced ? syncError : !closed ? closeError : errno;
        std::fprintf(stderr, "demo-render: cannot write %s: %s\n", finalPath.c_str(),
                     std::strerror(error));
        unlink(gTempPath);
        gTempActive = 0;
        return false;
    }
    gTempActive = 0;
    return true;
}

const char* TempPath() {
    return gTempPath;
}

void SetEncoderPid(pid_t pid) {
    gEncoderPid = pid;
}

pid_t EncoderPid() {
    return gEncoderPid;
}
