// demo-bench: the figures behind the demo's speed and memory goals, printed as
// one table. Each measurement runs in a fresh child process of this program
// (the same executable with --child), so that start-up is timed from a real
// process start, peak memory belongs to one job, and no measurement inherits
// another's GL state or warm caches.
//
// Drawing goes into a framebuffer of our own behind a hidden window, as in
// demo-render, so any size gives well-defined pixels under Xvfb.
//
// The units: Children (running the jobs), Table (their records and the
// layout), Measure (clocks, percentiles, memory), Frames (the off-screen demo
// and its frames), and one per job: CpuJob, LaunchJob, RenderJob, MemoryJob.
#include "Children.h"
#include "CpuJob.h"
#include "LaunchJob.h"
#include "Measure.h"
#include "MemoryJob.h"
#include "RenderJob.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Printed whole by --help; it also describes the child-only deform job for callgrind.
const char* const kUsage =
    "usage: demo-bench --dir RUNDIR [--quick] [--only LIST] [--frames N]\n"
    "\n"
    "Measures the demo found in RUNDIR (the folder holding data/ and the track\n"
    "files, e.g. build/demo) and prints a table with the targets beside the\n"
    "figures. Needs an X display (run it under xvfb-run) and an audio output\n"
    "(ALSOFT_DRIVERS=null will do).\n"
    "\n"
    "  cpu     CPU time of one frame with every layer on (tracks built in\n"
    "          memory), on the thread's CPU clock with glFinish() before the\n"
    "          measured part and the driver's remaining work finished after it;\n"
    "          then its pure-CPU parts: the 33 tracks of RUNDIR evaluated at\n"
    "          rows across the demo, DeformWobbleBox, the tunnel path math.\n"
    "          Median and p95 over 300 frames (--quick: 100); targets are\n"
    "          judged on the median.\n"
    "  launch  process start to music start through the demo's start-up\n"
    "          stages (hidden 1920x1080 window), wall clock, median of 5\n"
    "          launches (--quick: 3). Process start is the parent's fork, so\n"
    "          exec and dynamic loading count; the stages are timed in the child.\n"
    "  render  offline rendering at 1280x720 and 1920x1080: real rows spread\n"
    "          over the whole demo drawn and read back (glReadPixels RGB),\n"
    "          beside a bare loop of full-screen textured blended quads that\n"
    "          fill as many pixels as the demo's frames do (counted with a\n"
    "          GL_SAMPLES_PASSED query over the same rows). 60 rows (--quick: 20).\n"
    "          Pixels and time also with every layer drawn (DRAW_EVERYTHING),\n"
    "          as frames were drawn before hidden layers were skipped.\n"
    "  memory  every 60 fps frame of rows 0..3061 at 320x180 (--quick: every\n"
    "          fourth), VmRSS and VmHWM from /proc/self/status before and after\n"
    "          loading, after 100 frames and at the end; then the same run again,\n"
    "          whose growth tells a leak of ours from the driver's caches filling.\n"
    "\n"
    "  --only LIST  comma-separated subset of cpu,launch,render,memory\n"
    "  --quick      fewer frames and launches (about a minute)\n"
    "  --frames N   frames (rows) for cpu and render instead of their defaults\n"
    "\n"
    "  Not in the table, for instruction counts under callgrind; run from RUNDIR:\n"
    "    valgrind --tool=callgrind --toggle-collect='DeformWobbleBox*' \\\n"
    "        demo-bench --child deform --frames 20\n"
    "  (the wobble box deformed N times without GL, with its CPU time and the\n"
    "  VmRSS growth over the calls), or --toggle-collect='DrawDemoFrame*' with\n"
    "  --child cpu --frames 4 for whole frames.\n"
    "\n"
    "Wall-clock figures move with the machine's load; run it on a quiet machine\n"
    "for figures to compare.\n";

// frames: 0 for the default count of the job.
int ChildMain(const std::string& job, double forkWallSec, double mainWallSec, bool quick,
              int frames) {
    // An explicit --frames count overrides both defaults: cpu with --quick and no --frames gets
    // 100, without --quick 300.
    if (job == "cpu") {
        return RunCpu(frames > 0 ? frames : quick ? 100 : 300);
    }
    // forkWallSec comes from --since; the launch job times its stages against it and against the
    // start of main.
    if (job == "launch") {
        return RunLaunch(forkWallSec, mainWallSec);
    }
    // render720 and render1080 are child names only; the parent expands the render measurement
    // into both.
    if (job == "render720") {
        return RunRender(1280, 720, frames > 0 ? frames : quick ? 20 : 60);
    }
    if (job == "render1080") {
        return RunRender(1920, 1080, frames > 0 ? frames : quick ? 20 : 60);
    }
    // The memory job's frame count follows from the demo's length, so --frames does not reach it.
    if (job == "memory") {
        return RunMemory(quick);
    }
    // deform is not accepted by --only, so it runs only when started directly with --child deform;
    // 10000 calls by default.
    if (job == "deform") {
        return RunDeform(frames > 0 ? frames : 10000);
    }
    // Exit status 2 marks a usage error here, as in main.
    std::fprintf(stderr, "demo-bench: unknown job %s\n", job.c_str());
    return 2;
}

} // namespace

// Parses the options, then either runs one child job in this process or, as the parent, checks the
// environment, enters the run folder and runs each selected measurement in turn.
int main(int argc, char** argv) {
    // Before anything else: the launch figure's stages start here.
    const double mainWallSec = WallSec();

    std::string dir;
    std::string only = "cpu,launch,render,memory";
    std::string job;
    // Set from --since; 0 when it is not given.
    double sinceWallSec = 0.0;
    bool quick = false;
    // 0 means each job's default; a given --frames must lie in 1..100000.
    int frames = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // --quick is the only flag without a value; every other option consumes the next argument.
        if (arg == "--quick") {
            quick = true;
            continue;
        }
        // Named as unknown before any value is asked of it.
        if (arg != "--dir" && arg != "--only" && arg != "--child" && arg != "--frames" &&
            arg != "--since") {
            std::fprintf(stderr, "demo-bench: unknown option %s (see --help)\n", arg.c_str());
            return 2;
        }
        // An option given as the last argument has no value, so it fails here instead of reading
        // past argv.
        if (i + 1 >= argc) {
            std::fprintf(stderr, "demo-bench: %s needs a value (see --help)\n", arg.c_str());
            return 2;
        }
        const std::string value = argv[++i];
        if (arg == "--dir") {
            dir = value;
        } else if (arg == "--only") {
            only = value;
        } else if (arg == "--child") {
            job = value;
        } else if (arg == "--frames") {
            // atoi gives 0 for text that is not a number, which the range check then rejects.
            frames = std::atoi(value.c_str());
            if (frames < 1 || frames > 100000) {
                std::fprintf(stderr, "demo-bench: bad value for --frames: %s\n", value.c_str());
                return 2;
            }
        } else if (arg == "--since") {
            // Read as seconds on the parent's clock, which RunLaunch measures its stages from.
            sinceWallSec = std::atof(value.c_str());
        } else {
            std::fprintf(stderr, "demo-bench: unknown option %s (see --help)\n", arg.c_str());
            return 2;
        }
    }
    // A child run skips the --dir and DISPLAY checks and the chdir; it works in the folder it was
    // started in, which is the run folder when the parent started it.
    if (!job.empty()) {
        return ChildMain(job, sinceWallSec, mainWallSec, quick, frames);
    }
    if (dir.empty()) {
        std::fprintf(stderr, "demo-bench: --dir RUNDIR is required (see --help)\n");
        return 2;
    }
    std::vector<std::string> jobs;
    size_t from = 0;
    // The <= lets an empty name reach the check, so an empty list, a trailing comma or a doubled
    // comma is rejected: for "cpu,,memory" the second name starts at 4 and is empty. A name given
    // twice is run twice.
    while (from <= only.size()) {
        const size_t comma = only.find(',', from);
        const std::string name =
            only.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        if (name != "cpu" && name != "launch" && name != "render" && name != "memory") {
            std::fprintf(stderr, "demo-bench: unknown measurement '%s' in --only (see --help)\n",
                         name.c_str());
            return 2;
        }
        jobs.push_back(name);
        if (comma == std::string::npos) {
            break;
        }
        from = comma + 1;
    }
    // Checked in the parent only, once the options are known to be valid.
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "demo-bench: no X display: run it under xvfb-run\n");
        return 1;
    }
    // The children find data/, the tracks and the music relative to the run folder.
    if (chdir(dir.c_str()) != 0) {
        std::fprintf(stderr, "demo-bench: cannot enter %s: %s\n", dir.c_str(),
                     std::strerror(errno));
        return 1;
    }

    // Flushed before any child is started, so that this line is out before the children run.
    std::printf("demo-bench: %s%s\n", dir.c_str(), quick ? " (quick)" : "");
    std::fflush(stdout);
    // ok gathers every measurement's result: one failure does not stop the rest, but it makes the
    // exit status 1.
    bool ok = true;
    for (const std::string& name : jobs) {
        // The child's arguments are --child with the job name, plus --quick and --frames passed on
        // as given.
        std::vector<std::string> args = {"--child", name};
        if (quick) {
            args.push_back("--quick");
        }
        if (frames > 0) {
            args.push_back("--frames");
            args.push_back(std::to_string(frames));
        }
        // Filled by RunChild and not read afterwards here.
        double forkWallSec = 0.0;
        // launch runs its several launches through BenchLaunch instead of a single RunChild.
        if (name == "launch") {
            ok &= BenchLaunch(quick);
        } else if (name == "render") {
            // render is two children, one per size; args[1] is the job name, swapped between them.
            args[1] = "render720";
            ok &= ReportChild("render 1280x720", RunChild(args, &forkWallSec));
            args[1] = "render1080";
            ok &= ReportChild("render 1920x1080", RunChild(args, &forkWallSec));
        } else {
            ok &= ReportChild(name.c_str(), RunChild(args, &forkWallSec));
        }
    }
    std::printf("\n");
    // 1 when any measurement failed; usage errors returned 2 earlier.
    return ok ? 0 : 1;
}
