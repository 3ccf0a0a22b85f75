#!/usr/bin/env bash
# The scripts' figures for the demo's timing (scripts/demo-timing.bash) are
# the program's (kRowsPerSecond in demo/MusicClock.h, kEndRow in
# demo/FrameLoop.h), and no script keeps a copy of its own: a split capture
# counts its frames and checks its rows as demo-render does only while they
# agree.
#   script_timing.sh REPOSITORY
set -uo pipefail
repo=$(cd "$1" && pwd)
fail() { echo "FAIL: $*"; exit 1; }
# shellcheck source=../../scripts/demo-timing.bash
. "$repo/scripts/demo-timing.bash"

# The value of a `const double NAME = VALUE;` (or constexpr) line of a header.
constant() {
  sed -n -E "s/^(const|constexpr) double $1 = ([0-9.]+);.*/\2/p" "$repo/$2"
}
check() { # NAME HEADER SCRIPT_VARIABLE
  local program script=${!3:-}
  program=$(constant "$1" "$2")
  [ -n "$program" ] || fail "$2: no 'const double $1 = ...;' (or constexpr) line"
  [ -n "$script" ] || fail "scripts/demo-timing.bash: $3 is not set"
  awk -v a="$program" -v b="$script" 'BEGIN { exit !(a + 0 == b + 0) }' ||
    fail "scripts/demo-timing.bash: $3=$script, but $2 has $1 = $program"
}
check kRowsPerSecond demo/MusicClock.h rows_per_second
check kEndRow demo/FrameLoop.h end_row

copies=$(cd "$repo" && grep -n -e '23\.2\b' -e '\b3061\b' ./*.sh scripts/*.sh)
[ -z "$copies" ] || fail "a script keeps its own copy of the demo's timing: $copies"
echo "ok: rows_per_second=$rows_per_second end_row=$end_row, as in the headers"
