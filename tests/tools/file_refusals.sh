#!/usr/bin/env bash
# Hostile files and arguments for the tools beside the demo: a FIFO named like
# a track file, outputs that cannot be written, arguments out of range. Each
# must end promptly with one line naming the cause, the right exit status,
# and nothing left under an output's final name.
#   file_refusals.sh DEMO_RENDER RUN_FOLDER CLOCKBENCH FONTBAKE FONT.ttf
set -uo pipefail
demo_render=$1
run_folder=$2
clockbench=$3
fontbake=$4
ttf=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"

# --- a FIFO in place of a track file: an empty track, named, and no hang ---
mkdir "$work/run"
ln -s "$run_folder/data" "$work/run/data"
for track in "$run_folder"/sync_*.track; do
  ln -s "$track" "$work/run/$(basename "$track")"
done
rm "$work/run/sync_fgimagetype.track"
mkfifo "$work/run/sync_fgimagetype.track"
timeout 120 "$demo_render" --dir "$work/run" --rows 300 --out "$work/frames" --size 160x90 \
  >/dev/null 2>"$work/err.txt"
status=$?
[ $status -ne 124 ] || fail "demo-render hung on a FIFO track file"
[ $status -eq 0 ] || fail "demo-render with a FIFO track: status $status: $(cat "$work/err.txt")"
grep -qx "Demo: track file sync_fgimagetype.track: is a FIFO, not a regular file; the track is empty" \
  "$work/err.txt" || fail "the FIFO track file is not named: $(cat "$work/err.txt")"
[ -s "$work/frames/row-300.png" ] || fail "no frame rendered with the FIFO track empty"
echo "ok: demo-render names the FIFO track file"

# --- clockbench: arguments out of range are refused before anything runs ---
for args in "--hz 1e9" "--hz nan" "--hz 0" "--seconds inf" "--seconds 1x"; do
  # shellcheck disable=SC2086
  out=$(timeout 20 "$clockbench" $args 2>&1); status=$?
  [ $status -eq 2 ] && [ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] ||
    fail "clockbench $args: status $status: $out"
done
out=$(timeout 20 "$clockbench" --csv "$work/missing/polls.csv" 2>&1); status=$?
[ $status -eq 1 ] && [ "$out" = "clockbench: cannot write $work/missing/polls.csv: No such file or directory" ] ||
  fail "clockbench --csv into a missing folder: status $status: $out"
echo "ok: clockbench refusals"

# --- fontbake: a description that cannot be written leaves no page behind ---
out=$("$fontbake" "$ttf" "$work/missing/out.fnt" "$work/out.png" 2>&1); status=$?
[ $status -eq 1 ] || fail "fontbake into a missing folder: status $status"
[ "$out" = "fontbake: $work/missing/out.fnt: cannot write the description: No such file or directory" ] ||
  fail "fontbake message: $out"
[ -z "$(find "$work" -maxdepth 1 -name 'out.png*')" ] || fail "fontbake left $(ls "$work"/out.png*)"
out=$(timeout 20 "$fontbake" "$work/run/sync_fgimagetype.track" "$work/o.fnt" "$work/o.png" 2>&1)
[ $? -eq 1 ] && [ "$out" = "fontbake: $work/run/sync_fgimagetype.track: is a FIFO, not a regular file" ] ||
  fail "fontbake on a FIFO: $out"
"$fontbake" "$ttf" "$work/ok.fnt" "$work/ok.png" || fail "fontbake on good paths"
[ -s "$work/ok.fnt" ] && [ -s "$work/ok.png" ] || fail "fontbake wrote no font"
[ -z "$(find "$work" -maxdepth 1 -name 'ok.*.*')" ] || fail "fontbake left temporary files"
echo "ok: fontbake refusals"
exit 0
