/*
 * Replaces the process with xvfb-run running this same executable with its arguments when DISPLAY
 * is unset, so the re-run gets a virtual X server.
 */
#include "Xvfb.h"

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

void ReexecUnderXvfbIfNeeded(int argc, char** argv) {
    if (std::getenv("DISPLAY") || std::getenv("DEMO_RENDER_REEXEC")) {
        return;
    }
    // Set before execvp so that xvfb-run and the re-run inherit it, and the re-run returns at the
    // first check.
    setenv("DEMO_RENDER_REEXEC", "1", 1);
    std::vector<char*> args;
    std::string xvfb = "xvfb-run";
    std::string autoServer = "-a";
    std::string screen = "-s";
    std::string screenSpec = "-screen 0 1920x1080x24 -nolisten tcp -noreset";
    // The pointers point into these local strings, which stay alive until execvp.
    args.push_back(&xvfb[0]);
    args.push_back(&autoServer[0]);
    args.push_back(&screen[0]);
    args.push_back(&screenSpec[0]);
    std::string self = "/proc/self/exe";
    char resolved[4096];
    // readlink writes no terminator, so one byte is kept for it; on failure the /proc path itself
    // is passed.
    const ssize_t length = readlink(self.c_str(), resolved, sizeof resolved - 1);
    if (length > 0) {
        resolved[length] = '\0';
        self = resolved;
    }
    args.push_back(&self[0]);
    for (int i = 1; i < argc; ++i) {
        args.push_back(argv[i]);
    }
    args.push_back(nullptr);
    execvp("xvfb-run", args.data());
    // No xvfb-run: go on and let the window fail with its own message.
}
