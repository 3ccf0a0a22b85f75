#include "data.h"

#include <cassert>
#include <cstdlib>
#include <cstring>

namespace {

char* CopyString(const char* s) {
    const size_t size = std::strlen(s) + 1;
    char* copy = static_cast<char*>(std::malloc(size));
    if (copy != nullptr) {
        std::memcpy(copy, s, size);
    }
    return copy;
}

} // namespace

int sync_find_track(const struct sync_data* d, const char* name) {
    assert(d != nullptr && name != nullptr && "sync_find_track(): null table or name.");
    for (uint64_t i = 0; i < d->num_tracks; ++i) {
        if (std::strcmp(d->tracks[i]->name, name) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int32_t sync_create_track(struct sync_data* d, const char* name) {
    assert(sync_find_track(d, name) < 0 && "sync_create_track(): a track of this name exists.");

    sync_track* t = static_cast<sync_track*>(std::malloc(sizeof(sync_track)));
    char* nameCopy = CopyString(name);
    // The table grows by one slot per track; a failed realloc leaves the old
    // array in place, so every track handed out so far stays reachable.
    sync_track** grown = nullptr;
    if (t != nullptr && nameCopy != nullptr) {
        grown = static_cast<sync_track**>(
            std::realloc(d->tracks, (d->num_tracks + 1) * sizeof(sync_track*)));
    }
    if (grown == nullptr) {
        std::free(nameCopy);
        std::free(t);
        return -1;
    }
    t->name = nameCopy;
    t->keys = nullptr;
    t->num_keys = 0;
    d->tracks = grown;
    d->tracks[d->num_tracks] = t;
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

void sync_data_deinit(struct sync_data* d) {
    for (uint64_t i = 0; i < d->num_tracks; ++i) {
        std::free(d->tracks[i]->name);
        std::free(d->tracks[i]->keys);
        std::free(d->tracks[i]);
    }
    std::free(d->tracks);
    d->tracks = nullptr;
    d->num_tracks = 0;
}
