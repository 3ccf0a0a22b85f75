#include "data.h"

#include <cassert>
#include <cstdlib>
#include <cstring>

namespace {

// A track and its name in one block (the name right after the struct): one
// allocation per track, freed with FreeTrack.
sync_track* NewTrack(const char* name) {
    const size_t nameSize = std::strlen(name) + 1;
    sync_track* t = static_cast<sync_track*>(std::malloc(sizeof(sync_track) + nameSize));
    if (t != nullptr) {
        t->name = reinterpret_cast<char*>(t + 1);
        std::memcpy(t->name, name, nameSize);
        t->keys = nullptr;
        t->num_keys = 0;
        t->held = 0;
    }
    return t;
}

void FreeTrack(sync_track* t) {
    std::free(t->keys);
    std::free(t);
}

// --- the name index ---

// FNV-1a: short names, no need for more.
uint64_t HashName(const char* name) {
    uint64_t h = 14695981039346656037ull;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p != 0; ++p) {
        h = (h ^ *p) * 1099511628211ull;
    }
    return h;
}

// The slot holding name, or the free slot where it would go.
uint64_t FindSlot(const uint32_t* index, uint64_t size, sync_track* const* tracks,
                  const char* name) {
    uint64_t slot = HashName(name) & (size - 1);
    while (index[slot] != 0 && std::strcmp(tracks[index[slot] - 1]->name, name) != 0) {
        slot = (slot + 1) & (size - 1);
    }
    return slot;
}

// A fresh index of size slots over the first count tracks; null when memory
// runs out.
uint32_t* BuildIndex(sync_track* const* tracks, uint64_t count, uint64_t size) {
    uint32_t* index = static_cast<uint32_t*>(std::calloc(size, sizeof(uint32_t)));
    if (index == nullptr) {
        return nullptr;
    }
    for (uint64_t i = 0; i < count; ++i) {
        index[FindSlot(index, size, tracks, tracks[i]->name)] = static_cast<uint32_t>(i + 1);
    }
    return index;
}

// The smallest power of two that holds count names at most half full.
uint64_t IndexSizeFor(uint64_t count) {
    uint64_t size = 16;
    while (size / 2 < count) {
        size *= 2;
    }
    return size;
}

} // namespace

int sync_find_track(const struct sync_data* d, const char* name) {
    assert(d != nullptr && name != nullptr && "sync_find_track(): null table or name.");
    if (d->index == nullptr) {
        return -1;
    }
    const uint32_t entry = d->index[FindSlot(d->index, d->index_size, d->tracks, name)];
    return entry == 0 ? -1 : static_cast<int>(entry - 1);
}

int32_t sync_create_track(struct sync_data* d, const char* name) {
    assert(sync_find_track(d, name) < 0 && "sync_create_track(): a track of this name exists.");
    if (d->num_tracks >= static_cast<uint64_t>(INT32_MAX)) {
        return -1;
    }

    // Everything that can fail is allocated first, so that a failure leaves
    // the table as it was and every track handed out so far reachable.
    sync_track* t = NewTrack(name);
    // The array doubles (amortised O(1) per track); a failed realloc leaves
    // the old array in place.
    bool grown = t != nullptr;
    if (grown && d->num_tracks == d->capacity) {
        const uint64_t capacity = d->capacity == 0 ? 16 : 2 * d->capacity;
        sync_track** tracks =
            static_cast<sync_track**>(std::realloc(d->tracks, capacity * sizeof(sync_track*)));
        grown = tracks != nullptr;
        if (grown) {
            d->tracks = tracks;
            d->capacity = capacity;
        }
    }
    const uint64_t indexSize = IndexSizeFor(d->num_tracks + 1);
    if (grown && indexSize != d->index_size) {
        uint32_t* index = BuildIndex(d->tracks, d->num_tracks, indexSize);
        grown = index != nullptr;
        if (grown) {
            std::free(d->index);
            d->index = index;
            d->index_size = indexSize;
        }
    }
    if (!grown) {
        std::free(t);
        return -1;
    }
    d->tracks[d->num_tracks] = t;
    d->index[FindSlot(d->index, d->index_size, d->tracks, name)] =
        static_cast<uint32_t>(d->num_tracks + 1);
    d->num_tracks += 1;
    return static_cast<int32_t>(d->num_tracks - 1);
}

void sync_set_keys(struct sync_track* t, struct track_key* keys, int32_t num_keys) {
    assert(t != nullptr && num_keys >= 0 && "sync_set_keys(): null track or negative count.");
    assert((keys != nullptr || num_keys == 0) && "sync_set_keys(): keys missing for the count.");
    for (int32_t i = 0; i < num_keys; ++i) {
        assert(keys[i].type >= 0 && keys[i].type < KEY_TYPE_COUNT &&
               "sync_set_keys(): a key has an invalid type.");
        assert((i == 0 || keys[i - 1].row < keys[i].row) &&
               "sync_set_keys(): rows are not strictly ascending.");
    }
    std::free(t->keys);
    t->keys = num_keys > 0 ? keys : nullptr;
    t->num_keys = num_keys;
    if (num_keys == 0) {
        std::free(keys);
    }
}

bool sync_drop_tracks(struct sync_data* d, const unsigned char* keep) {
    assert(d != nullptr && (keep != nullptr || d->num_tracks == 0) &&
           "sync_drop_tracks(): null table or keep list.");
    uint64_t kept = 0;
    for (uint64_t i = 0; i < d->num_tracks; ++i) {
        assert((keep[i] != 0 || d->tracks[i]->held == 0) &&
               "sync_drop_tracks(): a held track cannot be dropped.");
        kept += keep[i] != 0 ? 1 : 0;
    }
    if (kept == d->num_tracks) {
        return true;
    }
    // The index is rebuilt over the kept tracks before anything is freed, so
    // that running out of memory changes nothing. The dropped tracks' slots
    // are compacted into a copy, looked up through the old positions.
    sync_track** compacted =
        static_cast<sync_track**>(std::malloc((kept > 0 ? kept : 1) * sizeof(sync_track*)));
    if (compacted == nullptr) {
        return false;
    }
    uint64_t n = 0;
    for (uint64_t i = 0; i < d->num_tracks; ++i) {
        if (keep[i] != 0) {
            compacted[n++] = d->tracks[i];
        }
    }
    const uint64_t indexSize = IndexSizeFor(kept);
    uint32_t* index = BuildIndex(compacted, kept, indexSize);
    if (index == nullptr) {
        std::free(compacted);
        return false;
    }
    for (uint64_t i = 0; i < d->num_tracks; ++i) {
        if (keep[i] == 0) {
            FreeTrack(d->tracks[i]);
        }
    }
    std::memcpy(d->tracks, compacted, kept * sizeof(sync_track*));
    std::free(compacted);
    std::free(d->index);
    d->index = index;
    d->index_size = indexSize;
    d->num_tracks = kept;
    return true;
}

void sync_data_deinit(struct sync_data* d) {
    for (uint64_t i = 0; i < d->num_tracks; ++i) {
        FreeTrack(d->tracks[i]);
    }
    std::free(d->tracks);
    std::free(d->index);
    d->tracks = nullptr;
    d->num_tracks = 0;
    d->capacity = 0;
    d->index = nullptr;
    d->index_size = 0;
}
