#pragma once
// The track table of a sync device: named tracks of key frames, each kept
// behind its own pointer so that a track never moves once it is created.
// Plain structures and free functions; single-threaded.
//
// Ownership: the table owns every track, every track its name and keys. A
// track pointer stays valid until sync_data_deinit (or sync_drop_tracks drops
// that track), although the pointer array is reallocated as the table grows.
//
// Names are found through a hash index beside the array, so that building a
// table of n tracks costs O(n), not O(n^2): a track source may hold tens of
// thousands of tracks, and the edit mode rebuilds the table on every save.
//
// It does NOT read files (sync/device does) and does NOT evaluate tracks
// (sync/track does).
#include <cstdint>

// How a key's value moves towards the next key's. Stored in files as one
// signed byte; only these four codes are valid. 32 bits in memory.
enum key_type : int32_t {
    KEY_STEP = 0,      // hold the value until the next key
    KEY_LINEAR = 1,    // straight line
    KEY_SMOOTH = 2,    // t^2 (3 - 2t): eases in and out
    KEY_QUADRATIC = 3, // t^2: eases in ("ramp" in the track source)
    KEY_TYPE_COUNT
};

// One key frame: three 32-bit words.
struct track_key {
    int32_t row;
    float value;
    enum key_type type;
};
static_assert(sizeof(track_key) == 12, "a key is three 32-bit words");

// Keys are in strictly ascending order of row; keys is null while num_keys is 0.
struct sync_track {
    char* name; // allocated with the track itself
    struct track_key* keys;
    int32_t num_keys;
    // Non-zero once its pointer was handed out (sync_get_track): such a track
    // is never dropped, since its holder keeps evaluating it.
    int32_t held;
};

// Zero-initialise ({}) for an empty table.
struct sync_data {
    struct sync_track** tracks; // in order of creation; null while there are none
    uint64_t num_tracks;
    // Private to data.cpp: slots in tracks, and an open-addressing index of
    // the names (track index + 1 per slot, 0 for a free one; a power of two
    // at most half full).
    uint64_t capacity;
    uint32_t* index;
    uint64_t index_size;
};

// Index of the track called name (exact, case-sensitive), or -1 when there is
// none. O(1) on average.
int sync_find_track(const struct sync_data* d, const char* name);

// Appends an empty track called name, which must not exist yet, and returns
// its index. Returns -1, with the table unchanged, when memory runs out.
int32_t sync_create_track(struct sync_data* d, const char* name);

// Gives the track a new set of keys and frees the ones it had; the track
// pointer stays valid, so holders of it see the new keys at their next
// evaluation. keys comes from malloc (null when num_keys is 0) and belongs to
// the track from now on; its rows must be strictly ascending and its types
// valid (asserted).
void sync_set_keys(struct sync_track* t, struct track_key* keys, int32_t num_keys);

// Drops every track whose keep[i] is 0 (keep has num_tracks entries) and frees
// it; the others keep their order and pointers. A held track must be kept
// (asserted). Returns false, with the table unchanged, when memory runs out
// for the rebuilt index.
bool sync_drop_tracks(struct sync_data* d, const unsigned char* keep);

// Releases every track and the table, and leaves the table empty.
void sync_data_deinit(struct sync_data* d);
