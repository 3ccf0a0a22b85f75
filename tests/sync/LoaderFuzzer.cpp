// Feeds arbitrary bytes to the track loader through its io callbacks and checks
// what it keeps: never more keys than the bytes hold, types 0 to 3, rows
// strictly ascending, the stream closed; then evaluates around every key.
#include "device.h"
#include "track.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

struct MemoryFile {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t pos = 0;
    bool open = false;
};
MemoryFile gFile;

void* MemoryOpen(const char*, const char*) {
    gFile.pos = 0;
    gFile.open = true;
    return &gFile;
}

// Copies whole items only, stopping when fewer than `size` bytes remain, so a trailing partial
// item is left unread and counted as not read; `size <= f->size - f->pos` cannot underflow because
// `pos` never passes `size`.
size_t MemoryRead(void* dest, size_t size, size_t count, void* stream) {
    MemoryFile* f = static_cast<MemoryFile*>(stream);
    size_t n = 0;
    while (n < count && size <= f->size - f->pos) {
        std::memcpy(static_cast<uint8_t*>(dest) + n * size, f->data + f->pos, size);
        f->pos += size;
        ++n;
    }
    return n;
}

int MemoryClose(void* stream) {
    static_cast<MemoryFile*>(stream)->open = false;
    return 0;
}

// Aborting turns a broken rule into a crash the fuzzer records with its input.
void Check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    gFile = MemoryFile();
    gFile.data = data;
    gFile.size = size;

    sync_device* d = sync_create_device("fuzz");
    const sync_io_cb cb = {MemoryOpen, MemoryRead, MemoryClose};
    sync_set_io_cb(d, &cb);
    const sync_track* t = sync_get_track(d, "track");

    // The loader must have closed the stream on every path, including damaged input.
    Check(!gFile.open);
    Check(t->num_keys >= 0);
    Check((t->num_keys == 0) == (t->keys == nullptr));
    // Each kept key needs 8 header bytes plus 9 bytes of its own, so the input length bounds the
    // key count.
    Check(size >= 8 + 9 * static_cast<size_t>(t->num_keys) || t->num_keys == 0);
    // Rows beyond the 32-bit range and just past its ends, to evaluate outside and at the edges of
    // the key rows.
    const double extremes[] = {-1e300, -2147483648.5, 0.0, 2147483647.5, 1e300};
    for (double row : extremes) {
        (void)sync_get_val(t, row);
    }
    for (int32_t i = 0; i < t->num_keys; ++i) {
        Check(t->keys[i].type >= KEY_STEP && t->keys[i].type <= KEY_QUADRATIC);
        Check(i == 0 || t->keys[i - 1].row < t->keys[i].row);
        // Looking up a key's own row must find that exact key, which holds only while rows ascend
        // strictly.
        Check(sync_find_key(t, t->keys[i].row) == i);
        const double row = t->keys[i].row;
        // A NaN value never equals itself, so the second test accepts keys whose value is NaN.
        Check(sync_get_val(t, row) == t->keys[i].value ||
              sync_get_val(t, row) != sync_get_val(t, row)); // NaN values stay NaN
        (void)sync_get_val(t, row + 0.5);
        (void)sync_get_val(t, row - 0.5);
    }
    sync_destroy_device(d);
    return 0;
}
