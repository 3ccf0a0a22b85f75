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
// Plain POSIX, no other library: the tools use it without the audio and
// window libraries, and hand its hooks to the sync device.
// Thread-safe: no state.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace platform {

// What kept a file from being read, for a caller that words it its own way
// (the data path rule) or takes a missing file as no file at all.
enum FileProblem {
    FILE_OK = 0,
    FILE_MISSING,     // nothing by that name, or a folder on the way is missing
    FILE_NOT_REGULAR, // a folder, FIFO, device or socket
    FILE_UNREADABLE,  // there, but this process may not open it
    FILE_TOO_LARGE,   // more bytes than the caller's cap
    FILE_READ_FAILED, // opened, but the read failed
};

// Opens path for reading ("rb") when it names a regular file. Otherwise
// returns null and, when reason is not null, sets it to a phrase that reads
// after "PATH: " on a one-line message: "cannot open: No such file or
// directory" (the system's text), "is a folder, not a regular file", "is a
// FIFO, not a regular file", ... When sizeBytes is not null it receives the
// file's size at opening; problem (when not null) says what failed.
FILE* OpenRegularFile(const char* path, std::string* reason = nullptr, int64_t* sizeBytes = nullptr,
                      FileProblem* problem = nullptr);

// The one way to read a file: opened, its descriptor checked (a regular file
// of at most maxBytes), then read whole into bytes. A file larger than the
// cap is refused before anything is read. False, with bytes empty and reason
// and problem set as above, when the file cannot be opened or read, or when
// it holds more than maxBytes ("is larger than N bytes"; "cannot read: ..."
// for a read that failed).
bool ReadRegularFile(const char* path, size_t maxBytes, std::string* bytes,
                     std::string* reason = nullptr, FileProblem* problem = nullptr);

// The three file hooks of a C-style reader that streams a file (the sync
// device's sync_io_cb): open only for reading ("rb"), and only a regular
// file, as OpenRegularFile; the stream is a FILE*.
void* OpenRegularFileHook(const char* path, const char* mode);
size_t ReadFileHook(void* dest, size_t size, size_t count, void* stream);
int CloseFileHook(void* stream);

} // namespace platform
