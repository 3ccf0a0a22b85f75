#pragma once
// Track evaluation: the value of a track at a fractional row. Pure functions of
// the keys and the row; they allocate nothing and may run on any thread while
// the device is left alone.
#include "data.h"

// Index of the key at exactly row, or -p - 1 when there is none, where p is
// the index at which a key of that row would be inserted (0 to num_keys).
// A bisection: O(log n).
int sync_find_key(const struct sync_track* t, int row);

// The value at the fractional row: the last key at or before floor(row),
// carried towards the next key by that key's type. Rows before the first key
// give the first key's value, rows at or after the last key the last key's;
// an empty track gives 0. Rows that are not numbers give 0; rows too large or
// too small for a 32-bit row clamp like any row past either end.
//
// Computed in double precision and rounded to float once, so that finite keys
// give finite values between them (3.4e38 to -3.4e38 included), and a key's
// own row gives exactly the key's value.
float sync_get_val(const struct sync_track* t, double row);
