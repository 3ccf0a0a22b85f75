#include "Encoder.h"

#include "TempFile.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// The full path of an executable program on PATH, or "".
std::string FindOnPath(const char* program) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size()) {
        size_t colon = folders.find(':', start);
        if (colon == std::string::npos) {
            colon = folders.size();
        }
        const std::string folder = folders.substr(start, colon - start);
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + program;
        struct stat info;
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = colon + 1;
    }
    return "";
}

// Starts ffmpeg reading raw frames from a pipe; returns the pipe's write end,
// or -1 after one line.
int StartEncoder(const std::string& ffmpeg, const std::vector<std::string>& arguments) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        std::fprintf(stderr, "demo-render: cannot make a pipe to ffmpeg: %s\n",
                     std::strerror(errno));
        return -1;
    }
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
    // ffmpeg gets the signals' defaults back: it must not inherit the
    // ignored SIGPIPE, nor our held mask.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    int error = 0;
    {
        // An interruption between the spawn and the record of its pid would
        // leave ffmpeg running.
        SignalsHeld held;
        pid_t pid = 0;
        error = posix_spawn(&pid, ffmpeg.c_str(), &actions, &attributes, argv.data(), environ);
        if (error == 0) {
            SetEncoderPid(pid);
        }
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[0]);
    if (error != 0) {
        std::fprintf(stderr, "demo-render: cannot start %s: %s\n", ffmpeg.c_str(),
                     std::strerror(error));
        close(ends[1]);
        return -1;
    }
    return ends[1];
}

// Waits for ffmpeg to end; its wait status.
int WaitForEncoder() {
    const pid_t pid = EncoderPid();
    // Waited for without reaping first, so that the handler never signals a
    // pid that may have been reused.
    siginfo_t info;
    while (waitid(P_PID, pid, &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    SignalsHeld held;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) {
        status = -1; // lost track of it: not a clean exit
    }
    SetEncoderPid(0);
    return status;
}

std::string DescribeStatus(int status) {
    char text[64];
    if (WIFEXITED(status)) {
        std::snprintf(text, sizeof text, "exit status %d", WEXITSTATUS(status));
    } else if (WIFSIGNALED(status)) {
        std::snprintf(text, sizeof text, "killed by signal %d", WTERMSIG(status));
    } else {
        std::snprintf(text, sizeof text, "wait status %d", status);
    }
    return text;
}
