#pragma once
// demo-bench's memory figure (--child memory): every 60 fps frame of the
// whole demo at 320x180, twice, with VmRSS and VmHWM before and after
// loading, after 100 frames and at the end of each run. Prints its table
// records on stdout. Main thread, in a child process whose working folder is
// the run folder.

// quick: every fourth frame. The process's exit status (1 after one line).
int RunMemory(bool quick);
