#pragma once
// The encoder child process: ffmpeg found on PATH, started reading raw frames
// from a pipe, and waited for. Its pid is recorded in TempFile's record, so
// that an interruption stops it; one encoder at a time. Main thread.
#include <string>
#include <vector>

// The full path of an executable program on PATH, or "".
std::string FindOnPath(const char* program);

// Starts ffmpeg (arguments[0] is its argv[0]) reading raw frames from a pipe;
// returns the pipe's write end, which the caller closes, or -1 after one line.
// ffmpeg gets the default signal dispositions and an empty signal mask.
int StartEncoder(const std::string& ffmpeg, const std::vector<std::string>& arguments);

// Waits for ffmpeg to end and clears the record of its pid; its wait status
// (-1 when it was lost track of).
int WaitForEncoder();

// A wait status in words: "exit status 1", "killed by signal 9".
std::string DescribeStatus(int status);
