#pragma once
// demo-render's --rows form: each row's frame, its tunnels warmed up first, to
// OUT/row-<R>.png, encoded in memory and written through a temporary file.
// Prints each file's path on stdout as it is complete. Main thread, GL
// context current.
#include "Capture.h"
#include "Options.h"

#include <string>

// 0 when every file is written; 1 after one line naming the file at fault
// (the files written before it stay).
int RenderStills(const Options& options, Capture& capture, const std::string& outDir);
