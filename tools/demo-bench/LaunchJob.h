#pragma once
// demo-bench's launch figure: process start to music start. The child side
// (--child launch) opens the demo's own session stage by stage and prints
// each stage's end as a "stage" record; the parent side runs several
// launches and prints the medians as table lines. Main thread.

// The child: each stage's end as seconds after forkWallSec (the parent's
// clock just before it forked this process); mainWallSec is the clock at the
// start of main. The process's exit status.
int RunLaunch(double forkWallSec, double mainWallSec);

// The parent: the launches (3 quick, else 5) and their table; false when a
// launch failed.
bool BenchLaunch(bool quick);
