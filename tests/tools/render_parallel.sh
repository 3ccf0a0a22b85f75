#!/usr/bin/env bash
# scripts/render-parallel.sh against one demo-render process over the same
# span: the same frames (count, order, pixels), the music from 0, and its
# refusals.
set -uo pipefail
demo_render=$1
run_folder=$2
script=$3
fail() { echo "FAIL: $*"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export DEMO_RENDER=$demo_render
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"

# Rows 1001 to 1070 at 10 fps are 30 frames; frame 10 (row 1024.2) is the
# first after the tunnel switches back to a variant last drawn at the start,
# so a piece starting there shows whether it took the ring phase one process
# would have (a phase warmed up from the row before alone is off there).
span=(--from 1001 --to 1070 --fps 10 --size 160x90)

frames_of() {
  ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=nb_read_frames \
    -of csv=p=0 "$1"
}
# One PSNR (dB, "inf" when equal) per frame of $2 against $1.
psnr_of() {
  ffmpeg -v error -i "$1" -i "$2" -lavfi "[1:v][0:v]psnr=stats_file=$work/psnr.txt" -f null - ||
    fail "psnr of $2"
  sed 's/.*psnr_avg:\([^ ]*\).*/\1/' "$work/psnr.txt"
}

# Lossless: every frame must be the very same picture, seams included.
"$demo_render" --dir "$run_folder" --video "$work/one-lossless.mp4" "${span[@]}" \
  --crf 0 --preset ultrafast >/dev/null 2>"$work/err.txt" || { cat "$work/err.txt"; fail "demo-render"; }
"$script" --dir "$run_folder" --video "$work/split-lossless.mp4" --jobs 3 "${span[@]}" \
  --crf 0 --preset ultrafast >/dev/null 2>"$work/err.txt" || { cat "$work/err.txt"; fail "split"; }
grep -q 'render-parallel: frame 30/30' "$work/err.txt" || fail "no progress to 30/30: $(tail -2 "$work/err.txt")"
[ "$(frames_of "$work/split-lossless.mp4")" = 30 ] || fail "lossless split has $(frames_of "$work/split-lossless.mp4") frames"
differing=$(psnr_of "$work/one-lossless.mp4" "$work/split-lossless.mp4" | grep -nv '^inf$')
[ -z "$differing" ] || fail "lossless frames differ (frame:PSNR): $(echo $differing)"
echo "ok: 30 frames in 3 pieces, each the same as one process's"

# The default encoder: each piece is encoded on its own, so frames differ by
# coding noise only. Same-picture pairs measure above 40 dB at this size,
# while neighbouring frames of this span (a doubled or missing frame at a
# seam) measure below 25 dB; 35 dB tells the two apart.
"$demo_render" --dir "$run_folder" --video "$work/one.mp4" "${span[@]}" >/dev/null 2>&1 ||
  fail "demo-render"
"$script" --dir "$run_folder" --video "$work/split.mp4" --jobs 2 "${span[@]}" >/dev/null 2>&1 ||
  fail "split"
[ "$(frames_of "$work/split.mp4")" = 30 ] || fail "split has $(frames_of "$work/split.mp4") frames"
low=$(psnr_of "$work/one.mp4" "$work/split.mp4" | awk '$1 != "inf" && $1 < 35 { print NR ":" $1 }')
[ -z "$low" ] || fail "frames unlike one process's (frame:PSNR): $(echo $low)"
streams=$(ffprobe -v error -show_entries stream=codec_type,codec_name,start_time -of csv=p=0 "$work/split.mp4")
[ "$streams" = "$(printf 'h264,video,0.000000\naac,audio,0.000000')" ] || fail "streams: $streams"
echo "ok: 30 frames in 2 pieces alike one process's; music from 0"

# Refusals: one line naming the cause, non-zero, nothing left behind.
mkdir "$work/out"
check_refusal() {
  local what=$1
  shift
  local out status
  out=$("$script" "$@" 2>&1 >/dev/null)
  status=$?
  [ $status -ne 0 ] && [ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] || fail "$what: $status $out"
  [ -z "$(ls -A "$work/out")" ] || fail "$what left $(ls -A "$work/out")"
  echo "ok: $what: $out"
}
check_refusal "missing run folder" --dir "$work/none" --video "$work/out/v.mp4" --jobs 2
check_refusal "failing piece" --dir "$run_folder" --video "$work/out/v.mp4" --jobs 2 \
  --from 1001 --to 1010 --size 160x90 --preset nosuchpreset

# Stopped halfway (kill, or Ctrl-C at a terminal): the pieces stop with it at
# once, one line, the signal's status, nothing left behind.
"$script" --dir "$run_folder" --video "$work/out/v.mp4" --jobs 2 --from 1001 --to 1700 \
  --fps 10 --size 160x90 >/dev/null 2>"$work/err.txt" &
pid=$!
for _ in $(seq 1 600); do
  grep -q 'render-parallel: frame [1-9]' "$work/err.txt" && break
  kill -0 $pid 2>/dev/null || break
  sleep 0.1
done
grep -q 'render-parallel: frame [1-9]' "$work/err.txt" || fail "stopped: never got going: $(cat "$work/err.txt")"
kill -TERM $pid
wait $pid
status=$?
[ $status -eq 143 ] || fail "stopped: status $status"
said=$(tr '\r' '\n' <"$work/err.txt" | sed '/^$/d' | tail -1)
[ "$said" = "render-parallel: interrupted; nothing written to $work/out/v.mp4" ] ||
  fail "stopped: last line: $said"
[ -z "$(ls -A "$work/out")" ] || fail "stopped: left $(ls -A "$work/out")"
pgrep -f "demo-render.*$work/out" >/dev/null && fail "stopped: a piece is still running"
echo "ok: stopped: status 143, $said"
