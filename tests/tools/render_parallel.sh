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

# Seams on a step key, at 30 and 60 fps: the black before the drop cuts to the
# drop at row 768, and the second piece starts on the first frame after it.
# The join must give every frame the timestamp a single capture gives it (the
# music is muxed once, so a frame late is a frame off the music), and the same
# picture: the same bytes when lossless, coding noise only otherwise.
frame_times() {
  # (A frame with side data, such as the encoder's notice in each piece's
  # first frame, prints an extra section; only the pts lines count.)
  ffprobe -v error -select_streams v:0 -show_entries frame=pts -of default=nw=1 "$1" | grep '^pts='
}
# One PSNR per frame, paired by position, not by timestamp.
psnr_by_index() {
  ffmpeg -v error -i "$1" -i "$2" -lavfi \
    "[0:v]setpts=N[a];[1:v]setpts=N[b];[b][a]psnr=stats_file=$work/psnr.txt" -f null - ||
    fail "psnr of $2"
  sed 's/.*psnr_avg:\([^ ]*\).*/\1/' "$work/psnr.txt"
}
decoded_md5() {
  ffmpeg -v error -i "$1" -map 0:v -f framemd5 - | grep -v '^#' | awk -F, '{ print $NF }'
}
# fps, from, to, the seam's frame (half the frames: two pieces)
for step_case in "30 760 777 11" "60 761 775.5 19"; do
  read -r fps from to seam <<<"$step_case"
  span=(--from "$from" --to "$to" --fps "$fps" --size 160x90)
  for coding in lossless default; do
    encoder=()
    [ $coding = lossless ] && encoder=(--crf 0 --preset ultrafast)
    what="$fps fps, $coding, seam at frame $seam"
    "$demo_render" --dir "$run_folder" --video "$work/one.mp4" "${span[@]}" "${encoder[@]}" \
      >/dev/null 2>"$work/err.txt" || { cat "$work/err.txt"; fail "$what: demo-render"; }
    "$script" --dir "$run_folder" --video "$work/split.mp4" --jobs 2 "${span[@]}" \
      "${encoder[@]}" >/dev/null 2>"$work/err.txt" || { cat "$work/err.txt"; fail "$what: split"; }
    one_frames=$(frames_of "$work/one.mp4")
    [ "$one_frames" = $((2 * seam)) ] || fail "$what: the single capture has $one_frames frames"
    [ "$(frames_of "$work/split.mp4")" = "$one_frames" ] ||
      fail "$what: the join has $(frames_of "$work/split.mp4") frames, not $one_frames"
    # The seam does sit on the step: the frames either side are nothing alike.
    pair="[0:v]split[x][y];[x]trim=start_frame=$((seam - 1)):end_frame=$seam,setpts=N[a];"
    pair+="[y]trim=start_frame=$seam:end_frame=$((seam + 1)),setpts=N[b];[b][a]psnr"
    before=$(ffmpeg -v info -nostats -i "$work/one.mp4" -lavfi "$pair" -f null - 2>&1 |
      sed -n 's/.*average:\([0-9.]*\).*/\1/p')
    awk -v p="$before" 'BEGIN { exit !(p != "" && p < 20) }' ||
      fail "$what: frames $((seam - 1)) and $seam are alike ($before dB): the seam is not on the step"
    times=$(diff <(frame_times "$work/one.mp4") <(frame_times "$work/split.mp4") | grep '^[<>]' | head -4)
    [ -z "$times" ] || fail "$what: frame timestamps differ from the single capture's: $(echo $times)"
    if [ $coding = lossless ]; then
      differing=$(diff <(decoded_md5 "$work/one.mp4") <(decoded_md5 "$work/split.mp4") | grep -c '^>')
      [ "$differing" = 0 ] || fail "$what: $differing decoded frames differ"
    else
      low=$(psnr_by_index "$work/one.mp4" "$work/split.mp4" |
        awk '$1 != "inf" && $1 < 35 { print NR - 1 ":" $1 }')
      [ -z "$low" ] || fail "$what: frames unlike the single capture's (frame:PSNR): $(echo $low)"
    fi
    echo "ok: $what: $one_frames frames at the single capture's times, alike"
  done
done

# Refusals: one line naming the cause, non-zero, nothing left behind.
mkdir "$work/out"
# Bad usage (status 2) names the option before any piece starts.
check_refusal() {
  local what=$1 want_status=$2 want_word=$3
  shift 3
  local out status
  out=$("$script" "$@" 2>&1 >/dev/null)
  status=$?
  [ $status -eq "$want_status" ] && [ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] &&
    [[ $out == *"$want_word"* ]] || fail "$what: status $status: $out"
  [ -z "$(ls -A "$work/out")" ] || fail "$what left $(ls -A "$work/out")"
  pgrep -f "demo-render.*$work/out" >/dev/null && fail "$what: a piece started"
  echo "ok: $what: $out"
}
out_args=(--dir "$run_folder" --video "$work/out/v.mp4")
check_refusal "missing run folder" 1 "$work/none" --dir "$work/none" --video "$work/out/v.mp4" --jobs 2
check_refusal "failing piece" 1 nosuchpreset "${out_args[@]}" --jobs 2 \
  --from 1001 --to 1010 --size 160x90 --preset nosuchpreset
while IFS='|' read -r what word args; do
  read -ra words <<<"$args"
  check_refusal "$what" 2 "$word" "${out_args[@]}" "${words[@]}"
done <<'CASES'
a thousand processes|--jobs|--jobs 1000
jobs over the cap|--jobs|--jobs 65
jobs not a number|--jobs|--jobs 2x
jobs through parallel's -j|-j|--jobs 2 -j 1000
frame rate not a number|--fps|--jobs 2 --fps abc
frame rate zero|--fps|--jobs 2 --fps 0
row not a number|--from|--jobs 2 --from 1e
to past the end|--to|--jobs 2 --to 4000
to before from|--to|--jobs 2 --from 100 --to 50
size without height|--size|--jobs 2 --size 160x
size too large|--size|--jobs 2 --size 99999x90
crf out of range|--crf|--jobs 2 --crf 52
pieces zero|--pieces|--jobs 2 --pieces 0
unknown option|--bogus|--jobs 2 --bogus
CASES

# Stopped halfway (kill, or Ctrl-C at a terminal): the pieces stop with it at
# once, one line, the signal's status, nothing left behind.
"$script" --dir "$run_folder" --video "$work/out/v.mp4" --jobs 2 --from 1001 --to 1700 \
  --fps 10 --size 160x90 >/dev/null 2>"$work/err.txt" &
pid=$!
for _ in $(seq 1 3000); do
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
