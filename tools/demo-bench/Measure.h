#pragma once
// demo-bench's clocks and figures: the thread's CPU clock and the monotonic
// wall clock in seconds, percentiles of samples, and the process's memory
// from /proc/self/status. Any thread; no state.
#include <vector>

// CPU time of the calling thread, seconds.
double ThreadCpuSec();
// The monotonic clock, seconds; comparable across processes of one boot.
double WallSec();

// The sample at fraction (0 to 1) of the sorted samples, to the nearest;
// 0 for none.
double Percentile(std::vector<double> samples, double fraction);

// VmRSS and VmHWM in kB; false when /proc/self/status cannot be read.
bool ReadMemory(long* rssKb, long* peakKb);
