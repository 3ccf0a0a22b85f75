/*
 * RunLaunch runs inside a child process and prints one tab-separated stage record per start-up
 * step, as seconds since the parent's fork. BenchLaunch runs that child three or five times and
 * collects each stage's end times by position. It then prints the median, the increment over the
 * previous stage and the slowest value. Only the final stage is judged, against one second.
 */
#include "LaunchJob.h"

#include "Children.h"
#include "Measure.h"
#include "Table.h"

#include "Session.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// BenchLaunch keeps only records with exactly these three fields.
void PrintStage(const char* name, double seconds) {
    std::printf("stage\t%s\t%.6f\n", name, seconds);
}

// Any value not listed falls through to "?".
const char* StageName(SessionStep step) {
    switch (step) {
    case SESSION_STEP_WINDOW:
        return "window and GL (renderer Init)";
    case SESSION_STEP_TARGETS:
        return "texture manager, post targets, black frame";
    case SESSION_STEP_AUDIO:
        return "audio system";
    case SESSION_STEP_STREAM:
        return "music stream opened";
    case SESSION_STEP_TRACKS:
        return "sync device and 33 tracks";
    case SESSION_STEP_SHADER:
        return "noise shader";
    case SESSION_STEP_IMAGES:
        return "33 images";
    case SESSION_STEP_MESHES:
        return "5 meshes";
    case SESSION_STEP_PLAYING:
        return "music playing";
    }
    return "?";
}

} // namespace

// The demo's start-up, stage by stage, through the demo's own session (a
// hidden window in place of the full-screen one); prints each stage's end as
// seconds after forkWallSec (the parent's clock just before it forked this
// process).
int RunLaunch(double forkWallSec, double mainWallSec) {
    // The gap between the parent's clock before the fork and mainWallSec.
    PrintStage("exec and load to main()", mainWallSec - forkWallSec);
    SessionOptions options;
    options.program = "demo-bench";
    options.window = SESSION_HIDDEN;
    options.width = 1920;
    options.height = 1080;
    // Each stage prints its cumulative time from the fork, not its own duration.
    options.onStep = [forkWallSec](SessionStep step) {
        PrintStage(StageName(step), WallSec() - forkWallSec);
    };
    DemoSession session;
    // Stage lines already printed stay on stdout when a step fails.
    if (session.Open(options) != 0 || session.StartMusic() != 0) {
        return 1;
    }
    return session.Close() == 0 ? 0 : 1;
}

bool BenchLaunch(bool quick) {
    const int launches = quick ? 3 : 5;
    std::vector<std::string> names;
    std::vector<std::vector<double>> ends;
    for (int run = 0; run < launches; ++run) {
        double forkWallSec = 0.0;
        const Child child = RunChild({"--child", "launch"}, &forkWallSec);
        // One failing launch ends the bench. ReportChild prints that child's records and returns
        // false.
        if (child.status != 0) {
            return ReportChild("launch", child);
        }
        // Stages match by order. The k-th stage record of every run goes into ends[k], and its
        // name comes from the first run that reached it.
        size_t stage = 0;
        for (const std::vector<std::string>& record : Records(child.output)) {
            if (record.size() != 3 || record[0] != "stage") {
                continue;
            }
            if (stage == names.size()) {
                names.push_back(record[1]);
                ends.emplace_back();
            }
            // atof yields 0 for a field it cannot parse.
            ends[stage++].push_back(std::atof(record[2].c_str()));
        }
    }
    char head[160];
    std::snprintf(head, sizeof head,
                  "2. Launch to music start, hidden 1920x1080 window, %d launches, wall clock from "
                  "the fork",
                  launches);
    PrintTableLine({"head", head});
    // Holds the previous median, so medians of 0.2 and 0.5 s show "+0.300 s" on the second row.
    double previous = 0.0;
    for (size_t i = 0; i < names.size(); ++i) {
        const double median = Percentile(ends[i], 0.5);
        const double slowest = Percentile(ends[i], 1.0);
        // The last row is the total up to music start. It is not indented and is the only row
        // given the 1 s target and a verdict.
        const bool last = i + 1 == names.size();
        char detail[80];
        std::snprintf(detail, sizeof detail, "+%.3f s; slowest %.3f s", median - previous, slowest);
        PrintTableLine({"row", (last ? "" : "  ") + names[i], Format("%.3f s", median), detail,
                        last ? "<= 1 s" : "", last ? Verdict(median <= 1.0) : ""});
        previous = median;
    }
    std::fflush(stdout);
    return true;
}
