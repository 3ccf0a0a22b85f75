#include "MemoryJob.h"

#include "Frames.h"
#include "Measure.h"
#include "Table.h"

#include "FrameLoop.h"
#include "MusicClock.h"
#include "Player.h"
#include "Session.h"

#include "GL.h"

#include <cmath>
#include <cstdio>

// Two whole runs: the first grows while the driver builds what each new
// combination of state needs; the second shows what is left, which is what a
// leak in our code (the wobble box's render objects, say) would show as.
int RunMemory(bool quick) {
    const int width = 320;
    const int height = 180;
    DemoSession session;
    long bareRss = 0;
    if (!OpenDemo(&session, width, height, &bareRss)) {
        return 1;
    }
    DemoPlayer player(session);
    long loadedRss = 0, loadedPeak = 0, earlyRss = 0, earlyPeak = 0, endRss = 0, endPeak = 0;
    long secondRss = 0, secondPeak = 0;
    if (!ReadMemory(&loadedRss, &loadedPeak)) {
        std::fprintf(stderr, "demo-bench: cannot read /proc/self/status\n");
        return 1;
    }
    const long frames = static_cast<long>(std::ceil(kEndRow / kRowsPerSecond * 60.0));
    const long stride = quick ? 4 : 1;
    long drawn = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (long i = 0; i <= frames; i += stride) {
            const double t = i / 60.0;
            player.Draw(t * kRowsPerSecond, t);
            // Keeps the driver's queue from holding frames that are not yet drawn.
            glFinish();
            if (++drawn == 100) {
                ReadMemory(&earlyRss, &earlyPeak);
            }
        }
        if (pass == 0) {
            ReadMemory(&endRss, &endPeak);
        }
    }
    ReadMemory(&secondRss, &secondPeak);

    char head[160];
    std::snprintf(
        head, sizeof head,
        "4. Memory over rows 0..3061 at %dx%d, %ld frames a run (every %ld of %ld), VmRSS/VmHWM",
        width, height, drawn / 2, stride, frames + 1);
    PrintHead(head);
    PrintRow("window, GL and post targets, before the resources",
             Format("%.1f MB", bareRss / 1024.0), "", "", "");
    PrintRow("after loading the resources", Format("%.1f MB", loadedRss / 1024.0), "", "", "");
    PrintRow("after 100 frames", Format("%.1f MB", earlyRss / 1024.0), "", "", "");
    PrintRow("at the end of the run", Format("%.1f MB", endRss / 1024.0), "", "", "");
    const double growthMb = (endRss - earlyRss) / 1024.0;
    PrintRow("growth from frame 100 to the end", Format("%.2f MB", growthMb), "", "<= 1 MB",
             Verdict(growthMb <= 1.0));
    PrintRow("peak (VmHWM) over the run", Format("%.1f MB", endPeak / 1024.0),
             Format("after 100 frames %.1f MB", earlyPeak / 1024.0), "<= 150 MB",
             Verdict(endPeak / 1024.0 <= 150.0));
    PrintRow("growth over a second whole run", Format("%.2f MB", (secondRss - endRss) / 1024.0),
             Format("peak then %.1f MB", secondPeak / 1024.0), "", "");
    return 0;
}
