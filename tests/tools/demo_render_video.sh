#!/usr/bin/env bash
# demo-render --video on a short span of the real demo: an mp4 with one H.264
# yuv420p stream of the asked size and length, and the music beside it.
set -uo pipefail
demo_render=$1
run_folder=$2
fail() { echo "FAIL: $*"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Rows 768 to 814.4 are 2 s of the first drop; at 10 fps that is 20 frames.
ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" \
  "$demo_render" --dir "$run_folder" --video "$work/span.mp4" --fps 10 --size 320x180 \
  --from 768 --to 814.4 2>"$work/err.txt" >/dev/null || { cat "$work/err.txt"; fail "demo-render failed"; }
grep -q 'frame 20/20' "$work/err.txt" || fail "no progress up to 20/20: $(tr '\r' '\n' < "$work/err.txt" | tail -2)"

video=$(ffprobe -v error -select_streams v:0 -count_frames \
  -show_entries stream=codec_name,pix_fmt,width,height,nb_read_frames -of csv=p=0 "$work/span.mp4")
[ "$video" = "h264,320,180,yuv420p,20" ] || fail "video stream: $video"
audio=$(ffprobe -v error -select_streams a:0 -show_entries stream=codec_name,sample_rate -of csv=p=0 "$work/span.mp4")
[ "$audio" = "aac,44100" ] || fail "audio stream: $audio"
echo "ok: $video / $audio"

# Bad arguments: one line, non-zero.
out=$("$demo_render" --dir "$run_folder" --rows 1,x --out "$work/o" 2>&1); status=$?
[ $status -ne 0 ] && [ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] || fail "bad --rows: $status $out"
echo "ok: $out"
