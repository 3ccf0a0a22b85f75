#include "track.h"

#include <cassert>
#include <cmath>
#include <cstdint>

int sync_find_key(const struct sync_track* t, int row) {
    assert(t != nullptr && "sync_find_key(): track is null.");
    int lo = 0;
    int hi = t->num_keys;
    while (lo < hi) {
        // lo + (hi - lo) / 2 equals (lo + hi) / 2 for 0 <= lo < hi and cannot
        // overflow.
        const int mi = lo + (hi - lo) / 2;
        assert(mi != hi && "sync_find_key(): the bisection left its range.");
        if (t->keys[mi].row < row) {
            lo = mi + 1;
        } else if (t->keys[mi].row > row) {
            hi = mi;
        } else {
            return mi;
        }
    }
    assert(lo == hi && "sync_find_key(): the bisection did not converge (negative key count?).");
    return -lo - 1;
}

float sync_get_val(const struct sync_track* t, double row) {
    assert(t != nullptr && "sync_get_val(): track is null (sync_get_track ran out of memory?).");
    if (t->num_keys == 0) {
        return 0.0f;
    }

    // Only rows whose floor fits in 32 bits have a key search; the rest get
    // what the search would give at either end, and NaN gets 0.
    const double floorRow = std::floor(row);
    if (floorRow != floorRow) {
        return 0.0f;
    }
    if (floorRow < static_cast<double>(INT32_MIN)) {
        return t->keys[0].value;
    }
    if (floorRow > static_cast<double>(INT32_MAX)) {
        return t->keys[t->num_keys - 1].value;
    }

    int index = sync_find_key(t, static_cast<int>(floorRow));
    if (index < 0) {
        index = -index - 2; // the last key before the row, -1 for none
    }
    if (index < 0) {
        return t->keys[0].value;
    }
    if (index > t->num_keys - 2) {
        return t->keys[t->num_keys - 1].value;
    }

    const track_key& k0 = t->keys[index];
    const track_key& k1 = t->keys[index + 1];
    if (k0.type == KEY_STEP) {
        return k0.value;
    }
    // The row difference is taken in 64 bits: the same as a 32-bit difference
    // wherever that one does not overflow, and keys at extreme rows cannot.
    const double t01 = (row - static_cast<double>(k0.row)) /
                       static_cast<double>(static_cast<int64_t>(k1.row) - k0.row);
    // Everything in double, narrowed once: the difference of two finite
    // floats can overflow a float (3.4e38 - -3.4e38), never a double. The
    // three curves stay between the two values for t in [0, 1], and double
    // rounding is far below a float's half step, so the narrowed value does
    // too.
    const double v0 = static_cast<double>(k0.value);
    const double d = static_cast<double>(k1.value) - v0;
    switch (k0.type) {
    case KEY_LINEAR:
        return static_cast<float>(d * t01 + v0);
    case KEY_SMOOTH:
        return static_cast<float>(d * ((t01 * -2.0 + 3.0) * (t01 * t01)) + v0);
    case KEY_QUADRATIC:
        return static_cast<float>(d * (t01 * t01) + v0);
    default:
        // The loader never stores another code.
        assert(0 && "sync_get_val(): invalid key type.");
        return k0.value;
    }
}
