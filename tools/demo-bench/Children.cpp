/*
 * Runs this executable again as a child process with its stdout piped back, then reports the table
 * records it printed. The parent records its clock, formats it into the child's --since argument,
 * forks, and reads the pipe to EOF before waiting for the child. The child's stderr passes
 * straight through.
 */
#include "Children.h"

#include "Measure.h"
#include "Table.h"

#include <cerrno>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

Child RunChild(const std::vector<std::string>& args, double* forkWallSec) {
    Child child;
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        // A failed pipe returns status -1 and leaves forkWallSec untouched.
        return child;
    }
    *forkWallSec = WallSec();
    // Formatted before the fork with nine decimals, so the child receives the same value the
    // parent stored.
    char since[32];
    std::snprintf(since, sizeof since, "%.9f", *forkWallSec);
    const pid_t pid = fork();
    if (pid < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return child;
    }
    if (pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        std::vector<std::string> all = {"demo-bench"};
        all.insert(all.end(), args.begin(), args.end());
        all.push_back("--since");
        all.push_back(since);
        std::vector<char*> argv;
        // These pointers stay valid because all is not changed after this loop.
        for (std::string& arg : all) {
            argv.push_back(&arg[0]);
        }
        argv.push_back(nullptr);
        execv("/proc/self/exe", argv.data());
        // Only reached when execv fails. It gives status 127 without running exit handlers in the
        // forked copy.
        _exit(127);
    }
    // The parent closes its write end so the read sees EOF once the child's copy closes.
    close(pipeFds[1]);
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
        if (got > 0) {
            child.output.append(buffer, static_cast<size_t>(got));
        }
    }
    close(pipeFds[0]);
    int status = 0;
    // A child killed by a signal leaves status at -1.
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        child.status = WEXITSTATUS(status);
    }
    return child;
}

bool ReportChild(const char* what, const Child& child) {
    for (const std::vector<std::string>& record : Records(child.output)) {
        PrintTableLine(record);
    }
    if (child.status != 0) {
        std::printf("\n  (%s failed, status %d: see the lines above on stderr)\n", what,
                    child.status);
        return false;
    }
    std::fflush(stdout);
    return true;
}
