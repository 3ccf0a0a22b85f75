#include "device.h"

#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// --- paths ---

const size_t kPathSize = 1024;
char temp[kPathSize];

// Composes "base_name.track" in temp and returns it, or returns null when the
// path would not fit (refused rather than cut: a cut path could name another
// track's file).
const char* sync_track_path(const char* base, const char* name) {
    const char* const parts[] = {base, "_", name, ".track"};
    size_t used = 0;
    for (const char* part : parts) {
        const size_t length = std::strlen(part);
        if (length > kPathSize - 1 - used) {
            return nullptr;
        }
        std::memcpy(temp + used, part, length);
        used += length;
    }
    temp[used] = '\0';
    return temp;
}

// --- loading ---

uint32_t ReadLE32(const unsigned char* b) {
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
           (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

int32_t AsSigned(uint32_t v) {
    int32_t s;
    std::memcpy(&s, &v, sizeof s);
    return s;
}

// Keys read so far are kept when the file turns out short or invalid: what was
// read is sound, and evaluation needs a valid type and strictly ascending rows.
void LoadKeys(sync_track* t, void* stream, size_t (*read)(void*, size_t, size_t, void*)) {
    unsigned char countBytes[8];
    if (read(countBytes, sizeof countBytes, 1, stream) != 1) {
        return;
    }
    // The high 32 bits of the count are not used.
    const int32_t count = AsSigned(ReadLE32(countBytes));
    if (count <= 0) {
        return;
    }

    // The count is untrusted: grow the array as keys really arrive, so that a
    // huge count in a small file costs no more than the file holds.
    track_key* keys = nullptr;
    int32_t capacity = 0;
    int32_t n = 0;
    while (n < count) {
        unsigned char rowBytes[4];
        unsigned char valueBytes[4];
        signed char typeCode;
        if (read(rowBytes, 4, 1, stream) != 1 || read(valueBytes, 4, 1, stream) != 1 ||
            read(&typeCode, 1, 1, stream) != 1) {
            break;
        }
        track_key k;
        k.row = AsSigned(ReadLE32(rowBytes));
        const uint32_t valueBits = ReadLE32(valueBytes);
        std::memcpy(&k.value, &valueBits, sizeof k.value);
        if (typeCode < 0 || typeCode >= KEY_TYPE_COUNT) {
            break;
        }
        k.type = static_cast<key_type>(typeCode);
        if (n > 0 && k.row <= keys[n - 1].row) {
            break;
        }
        if (n == capacity) {
            const int64_t wanted = capacity == 0 ? 256 : 2 * static_cast<int64_t>(capacity);
            const int32_t grownCapacity = static_cast<int32_t>(wanted < count ? wanted : count);
            track_key* grown = static_cast<track_key*>(
                std::realloc(keys, static_cast<size_t>(grownCapacity) * sizeof(track_key)));
            if (grown == nullptr) {
                break;
            }
            keys = grown;
            capacity = grownCapacity;
        }
        keys[n++] = k;
    }

    if (n == 0) {
        std::free(keys);
        return;
    }
    if (n < capacity) {
        track_key* shrunk =
            static_cast<track_key*>(std::realloc(keys, static_cast<size_t>(n) * sizeof(track_key)));
        if (shrunk != nullptr) {
            keys = shrunk;
        }
    }
    t->keys = keys;
    t->num_keys = n;
}

} // namespace

struct sync_device* sync_create_device(const char* base) {
    assert(base != nullptr && "sync_create_device(): base name is null.");
    sync_device* d = static_cast<sync_device*>(std::malloc(sizeof(sync_device)));
    if (d == nullptr) {
        return nullptr;
    }
    const size_t size = std::strlen(base) + 1;
    d->base = static_cast<char*>(std::malloc(size));
    if (d->base == nullptr) {
        std::free(d);
        return nullptr;
    }
    std::memcpy(d->base, base, size);
    d->data = sync_data{};
    // No hooks, no files: the caller chooses how a file is opened.
    d->io_cb = sync_io_cb{};
    return d;
}

void sync_destroy_device(struct sync_device* d) {
    assert(d != nullptr && "sync_destroy_device(): device is null.");
    std::free(d->base);
    sync_data_deinit(&d->data);
    std::free(d);
}

void sync_set_io_cb(struct sync_device* d, const struct sync_io_cb* cb) {
    assert(d != nullptr && cb != nullptr && "sync_set_io_cb(): null device or callbacks.");
    assert(cb->open != nullptr && cb->read != nullptr && cb->close != nullptr &&
           "sync_set_io_cb(): every callback must be set.");
    d->io_cb = *cb;
}

struct sync_track* sync_get_track(struct sync_device* d, const char* name) {
    assert(d != nullptr && name != nullptr && "sync_get_track(): null device or name.");
    const int found = sync_find_track(&d->data, name);
    if (found >= 0) {
        d->data.tracks[found]->held = 1;
        return d->data.tracks[found];
    }
    const int32_t index = sync_create_track(&d->data, name);
    if (index < 0) {
        return nullptr;
    }
    // The track is part of the device from here on, whatever its file holds.
    sync_track* t = d->data.tracks[index];
    t->held = 1;
    const char* path = d->io_cb.open != nullptr ? sync_track_path(d->base, name) : nullptr;
    if (path == nullptr) {
        return t;
    }
    void* stream = d->io_cb.open(path, "rb");
    if (stream == nullptr) {
        return t;
    }
    LoadKeys(t, stream, d->io_cb.read);
    d->io_cb.close(stream);
    return t;
}
