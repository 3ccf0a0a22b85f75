#pragma once
// The edit mode's tracks: the text track source (tracks/demo.tracks) compiled
// in memory by synctool's own parser, and put into a sync device so that a
// saved change shows at the next evaluation. No GL, no audio; main thread.
//
// A reload is all or nothing: a source with errors, or one that cannot be
// read, leaves the device's tracks as they were, and the errors come back as
// "FILE:LINE: message" lines (or "FILE: reason" when it cannot be read).
//
// The device keeps the pointers of the tracks fetched from it across reloads
// (only their keys are replaced), so the handles fetched at start-up stay
// valid and follow every reload. Tracks nobody fetched that a reload removes
// from the source leave the device. A reload costs O(size of the source).
//
// It does NOT read binary track files, watch the file, or print anything.
#include "TrackText.h"

#include <string>
#include <vector>

struct sync_device;

// A compiled source: its tracks and its section markers, in file order.
struct TrackSource {
    std::vector<tracktext::Track> tracks;
    std::vector<tracktext::Marker> markers;
};

// Compiles text (named fileName in the errors). False with one error line per
// fault, *out untouched.
bool CompileTrackSource(const std::string& text, const std::string& fileName, TrackSource* out,
                        std::vector<std::string>* errors);

// Reads the file at path and compiles it. Only a regular file is read (a FIFO
// would block the open for good): anything else, or a file that cannot be
// read, gives the one error "PATH: reason" ("PATH: is a FIFO, not a regular
// file", "PATH: cannot open: No such file or directory"). Sources over 16 MiB
// are refused.
bool LoadTrackSource(const std::string& path, TrackSource* out, std::vector<std::string>* errors);

// Gives every track of the device the keys of the source's track of the same
// name, or no keys when the source has no such track (as a missing track file
// would); the source's tracks the device lacks are added, and the device's
// tracks the source lacks are dropped unless held (fetched with
// sync_get_track). False when memory runs out, with every existing track's
// keys unchanged.
bool ApplyTrackSource(sync_device* device, const TrackSource& source);

// A device (base "sync") that never reads a file: it holds the source's
// tracks, and sync_get_track of any other name gives an empty track. Null
// when memory runs out. Free it with sync_destroy_device.
sync_device* CreateTrackSourceDevice(const TrackSource& source);

// One reload: read, compile, swap into the device. On success *markers (may
// be null) gets the source's markers; on failure nothing changes and errors
// holds what is wrong.
bool ReloadTrackSource(const std::string& path, sync_device* device,
                       std::vector<tracktext::Marker>* markers, std::vector<std::string>* errors);

// The marker a PageUp or PageDown goes to from row: the last marker before
// row (direction < 0; a row a little past a marker counts as on it, so that
// a second press goes further back) or the first one after it (direction > 0).
// -1 when there is none that way.
int NeighbourMarker(const std::vector<tracktext::Marker>& markers, double row, int direction);
