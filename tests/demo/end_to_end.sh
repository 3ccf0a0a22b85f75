#!/usr/bin/env bash
# The staged demo, end to end, under the virtual X server that test.sh starts:
#   1. it starts from another directory, presents frames, and ends with
#      status 0 soon after an Escape press;
#   2. without a display it prints one line and exits non-zero;
#   3. without its music it prints the audio error line, naming the file, and
#      nothing else, and exits with -1 (255);
#   4. missing assets are named one line each and the status is 1;
#   5. with music shorter than the demo (1 s) it ends by itself with status 0.
# Every failure path tears down what it made, so even a sanitizer build
# prints no leak report and OpenAL no complaint after our line.
set -uo pipefail
run_folder=$1
fail() { echo "FAIL: $*"; exit 1; }
work=$(mktemp -d)
trap 'kill $pid 2>/dev/null; rm -rf "$work"' EXIT
pid=

[ -n "${DISPLAY:-}" ] || fail "needs a display (run under xvfb-run)"

# 1. Plays, then Escape.
cd "$work"
"$run_folder/demo" >"$work/out.txt" 2>&1 &
pid=$!
window=
for _ in $(seq 1 1200); do
  window=$(xdotool search --name '^Hat Trick$' 2>/dev/null | head -1)
  [ -n "$window" ] && break
  kill -0 $pid 2>/dev/null || { cat "$work/out.txt"; fail "demo exited before its window appeared"; }
  sleep 0.1
done
[ -n "$window" ] || fail "no window titled Hat Trick"
sleep 3
kill -0 $pid 2>/dev/null || { cat "$work/out.txt"; fail "demo ended on its own"; }
xdotool windowfocus --sync "$window" 2>/dev/null || true
pressed=$(date +%s.%N)
xdotool keydown Escape; sleep 0.1; xdotool keyup Escape
wait $pid; status=$?
ended=$(date +%s.%N)
pid=
[ $status -eq 0 ] || { cat "$work/out.txt"; fail "status $status after Escape"; }
# A bound against a hang, not a speed check: a loaded machine (the sanitizer
# build with fuzzers beside it) has taken 1.5 s to draw its last frame.
awk -v a="$pressed" -v b="$ended" 'BEGIN { exit !(b - a < 120.0) }' ||
  fail "took $(awk -v a="$pressed" -v b="$ended" 'BEGIN { print b - a }') s to end after Escape"
echo "ok: ended with 0 after Escape"

# 2. No display.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$run_folder/demo" 2>&1); status=$?
[ $status -ne 0 ] || fail "exit 0 without a display"
[ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] || fail "expected one line, got: $out"
printf '%s\n' "$out" | grep -q '^Demo: cannot open a window: ' || fail "unexpected message: $out"
echo "ok: without a display: $out"

# 3. No music.
mkdir -p "$work/nomusic"
cp -r "$run_folder/." "$work/nomusic/"
rm -f "$work/nomusic/data/brenlo.mp3"
out=$("$work/nomusic/demo" 2>&1); status=$?
[ $status -eq 255 ] || fail "status $status without the music (want 255)"
[ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] || fail "expected one line, got: $out"
printf '%s\n' "$out" | grep -qx "FMOD error! (5) .* $work/nomusic/data/brenlo.mp3" ||
  fail "no audio error line naming the file: $out"
echo "ok: without the music: $out"

# 4. Missing assets: each named on its own line, non-zero status, before the music.
mkdir -p "$work/noassets"
cp -r "$run_folder/." "$work/noassets/"
rm -f "$work/noassets/data/kovlogo.png" "$work/noassets/data/hat.lwo"
out=$("$work/noassets/demo" 2>&1 >/dev/null); status=$?
[ $status -eq 1 ] || fail "status $status with missing assets (want 1)"
printf '%s\n' "$out" | grep -qx 'Demo: cannot load image data/kovlogo.png: no such file' ||
  fail "image not named: $out"
printf '%s\n' "$out" | grep -qx 'Demo: cannot load mesh data/hat.lwo: no such file' ||
  fail "mesh not named: $out"
[ "$(printf '%s\n' "$out" | wc -l)" -eq 2 ] || fail "expected two lines, got: $out"
echo "ok: missing assets named, status $status"

# 5. Music shorter than the demo: once it has played, the demo ends as it does
# at row 3061, with teardown and status 0, instead of waiting for Escape.
mkdir -p "$work/short"
cp -r "$run_folder/." "$work/short/"
sox -n -r 44100 -c 2 -b 16 "$work/short.wav" synth 1 sine 440 gain -6 &&
  lame --quiet -b 128 "$work/short.wav" "$work/short/data/brenlo.mp3" || fail "cannot make a 1 s mp3"
timeout 120 "$work/short/demo" >"$work/short.txt" 2>&1; status=$?
[ $status -ne 124 ] || fail "still running 120 s after a 1 s piece of music began"
[ $status -eq 0 ] || { cat "$work/short.txt"; fail "status $status after the music ended"; }
echo "ok: ended with 0 after 1 s of music"
