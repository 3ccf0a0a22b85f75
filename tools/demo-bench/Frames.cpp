/*
 * Opens the demo's session with a hidden window and without music for the bench jobs. It can also
 * read VmRSS from the session's step callback, just before the targets step's work.
 */
#include "Frames.h"

#include "Measure.h"

#include <cstdio>

bool OpenDemo(DemoSession* session, int width, int height, long* rssBeforeResourcesKb) {
    SessionOptions options;
    options.program = "demo-bench";
    options.window = SESSION_HIDDEN;
    options.width = width;
    options.height = height;
    options.music = false;
    bool memoryRead = true;
    if (rssBeforeResourcesKb) {
        options.onStep = [rssBeforeResourcesKb, &memoryRead](SessionStep step) {
            long peakKb = 0;
            if (step == SESSION_STEP_TARGETS) {
                memoryRead = ReadMemory(rssBeforeResourcesKb, &peakKb);
            }
        };
    }
    if (session->Open(options) != 0) {
        return false;
    }
    // Stays true when no pointer was given. A failed read fails the open even after the session
    // opened.
    if (!memoryRead) {
        std::fprintf(stderr, "demo-bench: cannot read /proc/self/status\n");
        return false;
    }
    return true;
}
