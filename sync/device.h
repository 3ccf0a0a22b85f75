#pragma once
// The sync device: the player side of the key-frame tracks. It owns a table of
// named tracks and reads each one, once, from its own binary file the first time
// it is asked for. Single-threaded: sync_get_track composes paths in a static
// buffer and is not re-entrant.
//
// Track file "BASE_NAME.track" (relative to the current directory, the name
// unchanged, colons included), little-endian, no header, no padding:
//   offset 0:       8-byte key count; only its low 32 bits count (signed)
//   offset 8 + 9i:  key i: 4-byte signed row, 4-byte IEEE float value,
//                   1-byte signed type code (0 to 3)
//
// Damaged files load as much as is sound: loading stops at the first key that
// is cut short, has a type code outside 0 to 3, or does not lie after the
// previous key's row. A negative count, or one larger than the file can hold,
// never allocates more than the keys really read. The file is always closed.
//
// Ownership: the device owns its base name, every track and every key; a track
// pointer from sync_get_track is valid until sync_destroy_device (the track is
// marked held, so that it is never dropped from the table).
//
// It does NOT open files itself, write track files, reload them, or report
// anything: it needs nothing outside this folder, and reads files only
// through the hooks the caller hands in (sync_set_io_cb).
#include "data.h"

#include <cstddef>

// File access, copied by value into the device. A new device has none, and
// every track it fetches is empty until the hooks are set. The program's
// readers hand in an open that takes only regular files (a folder, FIFO or
// device under a track's name is then an empty track, like a missing file,
// and never blocks): platform::OpenRegularFileHook and its two companions.
struct sync_io_cb {
    void* (*open)(const char* path, const char* mode);                   // null on failure
    size_t (*read)(void* dest, size_t size, size_t count, void* stream); // elements read
    int (*close)(void* stream);
};

struct sync_device {
    char* base; // first component of every track file name
    struct sync_data data;
    struct sync_io_cb io_cb;
};

// A device with an empty table and no file hooks, or null when memory runs
// out (nothing is left allocated then).
struct sync_device* sync_create_device(const char* base);

// Releases the device, its tracks and keys: every track pointer becomes invalid.
void sync_destroy_device(struct sync_device* d);

// Tracks fetched from now on are read through cb; loaded tracks are not reread.
void sync_set_io_cb(struct sync_device* d, const struct sync_io_cb* cb);

// The track called name, read from its file on the first request only. A file
// the open hook refuses (missing, not a regular file), one asked for before
// the hooks are set, or one whose path would not fit in 1023 characters,
// gives an empty track that evaluates to 0 and is not retried.
// Returns null only when memory runs out for the track itself.
struct sync_track* sync_get_track(struct sync_device* d, const char* name);
