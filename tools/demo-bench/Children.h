#pragma once
// demo-bench's measurements run each in a fresh child process: this program
// again (/proc/self/exe) with --child JOB and --since, the parent's clock at
// the fork. The parent collects the child's stdout (its table records);
// stderr passes through. Main thread of the parent.
#include <string>
#include <vector>

struct Child {
    std::string output;
    int status = -1; // the exit status; -1 when it did not exit or could not start
};

// Runs this program again with args, collecting its stdout. forkWallSec
// receives the monotonic clock just before the fork.
Child RunChild(const std::vector<std::string>& args, double* forkWallSec);

// Prints the child's table lines; false, with a line saying so, when it failed.
bool ReportChild(const char* what, const Child& child);
