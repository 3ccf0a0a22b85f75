/*
 * Runs demo-render as a background child that captures a row range to an MP4 file, and follows its
 * progress. Start builds absolute-path arguments, then spawns the child with its standard output
 * discarded and its standard error on a non-blocking pipe. Poll drains that pipe without waiting,
 * and TakeLines keeps the latest frame counts and the last other line. Once waitpid reports the
 * child ended, Poll reads what is left, closes the pipe and reports success or the reason for
 * failure. The destructor terminates and reaps a child that is still running.
 */
#include "EditCapture.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Passed to posix_spawn so that the child gets this process's environment.
extern char** environ;

namespace {

const char* const kCaptureFolder = "captures";

std::string RowName(double row) {
    char text[32];
    // Rows within 0.005 of a whole number print as that number, so 767.998 gives "768"; others
    // keep two decimals, as in "546.74".
    if (std::fabs(row - std::round(row)) < 0.005) {
        std::snprintf(text, sizeof text, "%.0f", std::round(row));
    } else {
        std::snprintf(text, sizeof text, "%.2f", row);
    }
    return text;
}

std::string Absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/') {
        return path;
    }
    char cwd[PATH_MAX];
    // If getcwd fails, the path stays relative.
    return getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + path : path;
}

bool IsExecutable(const std::string& path) {
    struct stat info;
    // The regular-file test rules out directories, which access with X_OK also accepts.
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           access(path.c_str(), X_OK) == 0;
}

std::string DescribeStatus(int status) {
    if (WIFEXITED(status)) {
        return "demo-render exited with status " + std::to_string(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        return std::string("demo-render was stopped by ") + strsignal(WTERMSIG(status));
    }
    return "demo-render ended";
}

} // namespace

std::string FindDemoRender() {
    char self[PATH_MAX];
    // readlink does not add a terminating null, so one byte is kept free for the one written
    // below.
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        return std::string();
    }
    self[length] = '\0';
    std::string folder(self);
    folder.erase(folder.rfind('/'));
    // The checkout layout is tried first, then the binary's own folder.
    for (const std::string& candidate :
         {folder + "/../tools/demo-render", folder + "/demo-render"}) {
        if (IsExecutable(candidate)) {
            return candidate;
        }
    }
    return std::string();
}

EditCapture::~EditCapture() {
    if (mPid > 0) {
        kill(mPid, SIGTERM);
        int status = 0;
        // The wait is retried when a signal interrupts it, so the child is always reaped before
        // the object goes.
        while (waitpid(mPid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (mStderr >= 0) {
        close(mStderr);
    }
}

std::string EditCapture::OutputName(double fromRow, double toRow) {
    return std::string(kCaptureFolder) + "/" + RowName(fromRow) + "-" + RowName(toRow) + ".mp4";
}

bool EditCapture::Start(double fromRow, double toRow, const std::string& tracksPath, int width,
                        int height, std::string* error) {
    // Only one child at a time: mPid, mStderr and mOutput describe a single capture.
    if (mPid > 0) {
        *error = "a capture is running (" + mOutput + ")";
        return false;
    }
    const std::string render = FindDemoRender();
    if (render.empty()) {
        *error = "no demo-render beside the demo (build it: scripts/build.sh)";
        return false;
    }
    // A folder that already exists is fine.
    if (mkdir(kCaptureFolder, 0777) != 0 && errno != EEXIST) {
        *error = std::string("cannot make ") + kCaptureFolder + ": " + std::strerror(errno);
        return false;
    }
    const std::string output = OutputName(fromRow, toRow);
    char from[32], to[32], size[32];
    // The rows go to the child with four decimals, finer than the two used in the file name.
    std::snprintf(from, sizeof from, "%.4f", fromRow);
    std::snprintf(to, sizeof to, "%.4f", toRow);
    std::snprintf(size, sizeof size, "%dx%d", width, height);
    const std::vector<std::string> words = {
        render,    "--dir",          Absolute("."), "--tracks", Absolute(tracksPath),
        "--video", Absolute(output), "--from",      from,       "--to",
        to,        "--size",         size};
    // These pointers point into words, which stays alive until posix_spawn has copied the
    // arguments.
    std::vector<char*> argv;
    for (const std::string& word : words) {
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);

    int pipeFds[2];
    // O_CLOEXEC keeps both ends out of the child; its standard error still gets the pipe, because
    // the copy made by dup2 does not carry the flag.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        *error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Its standard output names the file written, which the status line says
    // already; the edit mode's own standard output holds status lines only.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, render.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its write end, so reads reach end of file once the child and its copy are
    // gone.
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        *error = "cannot start " + render + ": " + std::strerror(spawned);
        return false;
    }
    // Non-blocking, so Poll's reads return at once when nothing is waiting instead of holding up
    // the caller.
    fcntl(pipeFds[0], F_SETFL, fcntl(pipeFds[0], F_GETFL) | O_NONBLOCK);
    mPid = pid;
    mStderr = pipeFds[0];
    mOutput = output;
    // Counters and buffers from a previous capture are reset here, not when Poll finishes.
    mPending.clear();
    mLastError.clear();
    mFramesDone = 0;
    mFramesTotal = 0;
    return true;
}

void EditCapture::TakeLines(bool flushPartial) {
    size_t newline;
    // The input splits on either \r or \n, so a \r\n pair yields an empty line, which is skipped.
    // With flushPartial set, one unterminated remainder is taken as a final line.
    while ((newline = mPending.find_first_of("\r\n")) != std::string::npos || flushPartial) {
        if (newline == std::string::npos) {
            newline = mPending.size();
            flushPartial = false;
        }
        const std::string line = mPending.substr(0, newline);
        mPending.erase(0, newline + 1);
        long done = 0, total = 0;
        // Example: "demo-render: frame 120/480, ..." sets 120 and 480. Any other non-empty line
        // replaces mLastError.
        if (std::sscanf(line.c_str(), "demo-render: frame %ld/%ld", &done, &total) == 2) {
            mFramesDone = done;
            mFramesTotal = total;
        } else if (!line.empty()) {
            mLastError = line;
        }
    }
}

bool EditCapture::Poll(bool* ok, std::string* line) {
    if (mPid <= 0) {
        return false;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(mStderr, buffer, sizeof buffer);
        if (got > 0) {
            mPending.append(buffer, static_cast<size_t>(got));
            // A child that never ends its lines cannot grow this without bound.
            if (mPending.size() > 65536) {
                // When more than 64 KiB pile up without a line end, only the last 4096 bytes are
                // kept.
                mPending.erase(0, mPending.size() - 4096);
            }
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        break;
    }
    TakeLines(false);
    int status = 0;
    // WNOHANG gives 0 while the child runs. A negative result is treated as ended, and it can
    // never count as success.
    const pid_t ended = waitpid(mPid, &status, WNOHANG);
    if (ended == 0) {
        return false;
    }
    // Whatever it wrote before it ended.
    for (ssize_t got; (got = read(mStderr, buffer, sizeof buffer)) > 0;) {
        mPending.append(buffer, static_cast<size_t>(got));
    }
    TakeLines(true);
    close(mStderr);
    mStderr = -1;
    mPid = 0;
    *ok = ended > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (*ok) {
        *line = "captured " + mOutput;
    } else {
        *line = "capture failed: " + (mLastError.empty() ? DescribeStatus(status) : mLastError);
    }
    mOutput.clear();
    return true;
}
