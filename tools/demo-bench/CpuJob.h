#pragma once
// demo-bench's CPU jobs, each run in a child process (--child cpu, --child
// deform) with the working folder the run folder; each prints its table
// records on stdout and returns the process's exit status (1 after one line
// on stderr). Main thread.

// One frame's CPU time with every layer on (tracks built in memory), then its
// pure-CPU parts: the run folder's tracks evaluated, DeformWobbleBox, the
// tunnel path math; median and p95 over frames samples each.
int RunCpu(int frames);

// DeformWobbleBox called calls times on the demo's box, without GL, with its
// CPU time and the VmRSS growth over the calls.
int RunDeform(int calls);
