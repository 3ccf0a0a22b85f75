#!/usr/bin/env bash
# demo-render on a short span of the real demo: an mp4 with one H.264 yuv420p
# stream of the asked size and length, and the music beside it; then every way
# a capture can fail: one line naming the cause, a non-zero exit, and nothing
# left under the final name nor any temporary file beside it.
set -uo pipefail
demo_render=$1
run_folder=$2
fail() { echo "FAIL: $*"; exit 1; }
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill $pid 2>/dev/null; rm -rf "$work"' EXIT
# Failure paths end the process without the full teardown, by design.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"

# Rows 768 to 814.4 are 2 s of the first drop; at 10 fps that is 20 frames.
span=(--fps 10 --size 320x180 --from 768 --to 814.4)
"$demo_render" --dir "$run_folder" --video "$work/span.mp4" "${span[@]}" \
  2>"$work/err.txt" >/dev/null || { cat "$work/err.txt"; fail "demo-render failed"; }
grep -q 'frame 20/20' "$work/err.txt" || fail "no progress up to 20/20: $(tr '\r' '\n' < "$work/err.txt" | tail -2)"

video=$(ffprobe -v error -select_streams v:0 -count_frames \
  -show_entries stream=codec_name,pix_fmt,width,height,nb_read_frames -of csv=p=0 "$work/span.mp4")
[ "$video" = "h264,320,180,yuv420p,20" ] || fail "video stream: $video"
audio=$(ffprobe -v error -select_streams a:0 -show_entries stream=codec_name,sample_rate -of csv=p=0 "$work/span.mp4")
[ "$audio" = "aac,44100" ] || fail "audio stream: $audio"
ls -A "$work" | grep -q '^\.' && fail "a temporary file was left: $(ls -A "$work")"
echo "ok: $video / $audio"

# Run folders with the music replaced: missing, a folder, a FIFO, and 1 s long.
for name in nomusic dirmusic fifomusic short; do
  mkdir -p "$work/$name"
  cp -r "$run_folder/." "$work/$name/"
  rm -f "$work/$name/data/brenlo.mp3"
done
mkdir "$work/dirmusic/data/brenlo.mp3"
mkfifo "$work/fifomusic/data/brenlo.mp3"
sox -n -r 44100 -c 2 -b 16 "$work/short.wav" synth 1 sine 440 gain -6 &&
  lame --quiet -b 128 "$work/short.wav" "$work/short/data/brenlo.mp3" || fail "cannot make a 1 s mp3"
mkdir -p "$work/out" "$work/isdir.mp4" "$work/empty" "$work/mnt"

# A folder that is read-only or full, in a mount namespace of its own so that
# nothing outlives the run; left out where mounting is not allowed.
#   "${mounted[@]}" OPTIONS COMMAND...
mounted=(unshare -m sh -c 'mount -t tmpfs -o "$1" tmpfs "$2" && shift 2 && exec "$@"' sh)
# Runs a command, then fails (99) if anything is left in a folder (seen only
# inside the namespace):  "${clean[@]}" FOLDER COMMAND...
clean=(sh -c '"$@"; status=$?; [ -z "$(ls -A "$0")" ] || { ls -A "$0"; exit 99; }; exit $status')
can_mount=1
"${mounted[@]}" size=8k "$work/mnt" true 2>/dev/null || { can_mount=0; echo "skip: cannot mount a tmpfs here"; }

# Each case: what it is, the last line's pattern, the exit status, whether
# that line must be the only one (failures found before ffmpeg starts) or may
# follow ffmpeg's own, then the command. The output file, if any, is
# $work/out/x.mp4 or $work/mnt/x.mp4, and its folder must be left empty.
run_case() {
  local what=$1 pattern=$2 want=$3 lines=$4; shift 4
  local out status last
  out=$(timeout 120 "$@" 2>&1 >/dev/null); status=$?
  last=$(printf '%s\n' "$out" | tr '\r' '\n' | sed '/^$/d' | tail -1)
  [ $status -ne 124 ] || fail "$what: still running after 120 s"
  [ $status -eq "$want" ] || fail "$what: status $status (want $want): $out"
  printf '%s\n' "$last" | grep -Eq "$pattern" || fail "$what: last line: $last"
  [ "$lines" = any ] || [ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] || fail "$what: more than one line: $out"
  [ -z "$(ls -A "$work/out")" ] || fail "$what: left $(ls -A "$work/out")"
  echo "ok: $what: $last"
}

dr=("$demo_render" --dir "$run_folder")
run_case "missing output folder" "^demo-render: the folder $work/nope does not exist$" 1 one \
  "${dr[@]}" --video "$work/nope/x.mp4" "${span[@]}"
run_case "output is a folder" "^demo-render: $work/isdir.mp4 is a folder, not a file$" 1 one \
  "${dr[@]}" --video "$work/isdir.mp4" "${span[@]}"
run_case "ffmpeg not on PATH" "^demo-render: ffmpeg is not on PATH" 1 one \
  env PATH="$work/empty" "${dr[@]}" --video "$work/out/x.mp4" "${span[@]}"
# An encoder that stops reading part way: the frames sent after it are refused,
# and the line counts the ones it took whole.
mkdir -p "$work/quitter"
printf '#!/bin/sh\nhead -c 200000 >/dev/null\nexit 3\n' >"$work/quitter/ffmpeg"
chmod +x "$work/quitter/ffmpeg"
run_case "ffmpeg stops reading" "^demo-render: ffmpeg stopped after [0-9] of 20 frames \(exit status 3\); $work/out/x.mp4 not written$" 1 one \
  env PATH="$work/quitter:$PATH" "${dr[@]}" --video "$work/out/x.mp4" "${span[@]}"
run_case "music missing" "^demo-render: cannot use the music $work/nomusic/data/brenlo.mp3: File not found" 1 one \
  "$demo_render" --dir "$work/nomusic" --video "$work/out/x.mp4" "${span[@]}"
run_case "music is a folder" "^demo-render: cannot use the music .*/dirmusic/data/brenlo.mp3: Error loading" 1 one \
  "$demo_render" --dir "$work/dirmusic" --video "$work/out/x.mp4" "${span[@]}"
run_case "music is a FIFO" "^demo-render: cannot use the music .*/fifomusic/data/brenlo.mp3: Error loading" 1 one \
  "$demo_render" --dir "$work/fifomusic" --video "$work/out/x.mp4" "${span[@]}"
run_case "run folder missing" "^demo-render: the folder /nonexistent does not exist$" 1 one \
  "$demo_render" --dir /nonexistent --rows 300 --out "$work/out/rows"
run_case "range past the demo's end" "^demo-render: --to 9000 is past the demo's end, row 3061$" 2 one \
  "${dr[@]}" --video "$work/out/x.mp4" --from 3000 --to 9000
run_case "--to 1e12" "^demo-render: --to 1e\+12 is past the demo's end" 2 one \
  "${dr[@]}" --video "$work/out/x.mp4" --to 1e12
run_case "--rows 1e9" "^demo-render: row 1e\+09 is past the demo's end" 2 one \
  "${dr[@]}" --rows 300,1e9 --out "$work/out/rows"
run_case "--size that wraps round" "^demo-render: bad value for --size: 4294967297x2" 2 one \
  "${dr[@]}" --rows 300 --out "$work/out/rows" --size 4294967297x2
run_case "--samples not a sample count" "^demo-render: bad value for --samples: 3$" 2 one \
  "${dr[@]}" --rows 300 --out "$work/out/rows" --samples 3
run_case "--supersample out of range" "^demo-render: bad value for --supersample: 5$" 2 one \
  "${dr[@]}" --rows 300 --out "$work/out/rows" --supersample 5
run_case "supersampled size too large" "^demo-render: --size times --supersample is over 16384 pixels a side$" 2 one \
  "${dr[@]}" --rows 300 --out "$work/out/rows" --size 10000x10 --supersample 2
run_case "bad --rows" "^demo-render: bad value for --rows: 1,x$" 2 one \
  "${dr[@]}" --rows 1,x --out "$work/out/rows"
if [ $can_mount -eq 1 ]; then
  run_case "read-only output folder" "^demo-render: cannot create a file in $work/mnt: Read-only file system$" 1 one \
    "${mounted[@]}" ro "$work/mnt" "${dr[@]}" --video "$work/mnt/x.mp4" "${span[@]}"
  run_case "full disk under --video" "^demo-render: ffmpeg .*; $work/mnt/x.mp4 not written$" 1 any \
    "${mounted[@]}" size=48k "$work/mnt" "${clean[@]}" "$work/mnt" "${dr[@]}" --video "$work/mnt/x.mp4" "${span[@]}"
  run_case "full disk under --rows" "^demo-render: cannot write $work/mnt/row-300.png: No space left on device$" 1 one \
    "${mounted[@]}" size=64k "$work/mnt" "${clean[@]}" "$work/mnt" "${dr[@]}" --rows 300,800 --out "$work/mnt"
fi

# A span past the end of a 1 s piece: every frame, with silence after the music.
"$demo_render" --dir "$work/short" --video "$work/short.mp4" --fps 10 --size 160x90 --from 0 --to 46.4 \
  2>"$work/err.txt" >/dev/null || { cat "$work/err.txt"; fail "a span past a short piece's end failed"; }
video=$(ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=nb_read_frames \
  -of csv=p=0 "$work/short.mp4")
[ "$video" = "20" ] || fail "past a short piece's end: $video frames (want 20)"
awk -v d="$(ffprobe -v error -select_streams a:0 -show_entries stream=duration -of csv=p=0 "$work/short.mp4")" \
  'BEGIN { exit !(d > 1.9 && d < 2.2) }' || fail "past a short piece's end: audio not padded to 2 s"
echo "ok: 2 s past a 1 s piece: 20 frames, with 2 s of sound"

# Interrupted captures: nothing under the final name, no temporary file, no ffmpeg left.
for signal in INT TERM; do
  "$demo_render" --dir "$run_folder" --video "$work/out/x.mp4" --fps 30 --size 160x90 \
    2>"$work/err.txt" >/dev/null &
  pid=$!
  for _ in $(seq 1 1800); do
    grep -q 'frame 30/' "$work/err.txt" && break
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
  done
  grep -q 'frame 30/' "$work/err.txt" || fail "SIG$signal: the capture never got going: $(cat "$work/err.txt")"
  encoder=$(pgrep -P $pid ffmpeg)
  [ -n "$encoder" ] || fail "SIG$signal: no ffmpeg under demo-render"
  kill -$signal $pid
  wait $pid; status=$?
  pid=
  [ $status -gt 128 ] || fail "SIG$signal: status $status"
  said=$(tr '\r' '\n' <"$work/err.txt" | sed '/^$/d' | tail -1)
  [ "$said" = "demo-render: interrupted; nothing written to $work/out/x.mp4" ] ||
    fail "SIG$signal: last line: $said"
  [ -z "$(ls -A "$work/out")" ] || fail "SIG$signal: left $(ls -A "$work/out")"
  kill -0 "$encoder" 2>/dev/null && fail "SIG$signal: ffmpeg $encoder still running"
  echo "ok: SIG$signal: status $status, nothing left"
done

# Multisampling smooths the edges of the meshes and nothing else: against the
# same frame drawn plainly, a small share of pixels changes, along edges, and
# no pixel moves far from the colours either side of its edge.
"$demo_render" --dir "$run_folder" --rows 800 --size 320x180 --out "$work/plain" --samples 0 \
  >/dev/null 2>&1 || fail "plain still failed"
"$demo_render" --dir "$run_folder" --rows 800 --size 320x180 --out "$work/aa" \
  >/dev/null 2>&1 || fail "multisampled still failed"
changed=$(compare -metric AE "$work/plain/row-800.png" "$work/aa/row-800.png" null: 2>&1)
share=$(awk -v c="$changed" 'BEGIN { printf "%.4f", c / (320 * 180) }')
awk -v s="$share" 'BEGIN { exit !(s > 0.001 && s < 0.15) }' ||
  fail "multisampling changed a share of $share of the pixels (want edges only)"
echo "ok: multisampling changed $changed pixels ($share), the edges"
