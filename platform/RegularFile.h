#pragma once
// Opening files for reading without being fooled by what a path names. Every
// reader of data files goes through here, so that a folder, a FIFO or a device
// under a data file's name is refused in one place instead of hanging a reader
// (opening a FIFO blocks until a writer comes) or being read as a file of
// LONG_MAX bytes (a folder sized with ftell).
//
// The check is made on the opened descriptor, not on the path before opening,
// so that nothing can be swapped in between; the open is non-blocking, so that
// opening a FIFO returns at once.
//
// Plain POSIX, no other library: the sync module uses it too.
// Thread-safe: no state.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace platform {

// Opens path for reading ("rb") when it names a regular file. Otherwise
// returns null and, when reason is not null, sets it to a phrase that reads
// after "PATH: " on a one-line message: "cannot open: No such file or
// directory" (the system's text), "is a folder, not a regular file", "is a
// FIFO, not a regular file", ... When sizeBytes is not null it receives the
// file's size at opening.
FILE* OpenRegularFile(const char* path, std::string* reason = nullptr,
                      int64_t* sizeBytes = nullptr);

// Reads a whole regular file into bytes. False, with bytes empty and reason
// set as above, when the file cannot be opened or read, or when it holds
// more than maxBytes ("is larger than N bytes"; "cannot read: ..." for a
// read that failed).
bool ReadRegularFile(const char* path, size_t maxBytes, std::string* bytes,
                     std::string* reason = nullptr);

} // namespace platform
