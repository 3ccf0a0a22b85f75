#!/usr/bin/env bash
# Renders a span of the demo to an mp4 with several demo-render processes at
# once, on this machine or on several through GNU parallel, and joins the
# pieces without encoding them again.
#
# usage: scripts/render-parallel.sh --dir RUNDIR --video OUT.mp4 --jobs N
#       [--from ROW] [--to ROW] [--size WxH] [--fps F]
#       [--pieces K] [--preset P] [--crf N] [PARALLEL OPTIONS...]
#
# The span's frames (the same grid as one `demo-render --video` of --from/--to)
# are cut into K pieces of whole frames (default K = N); each piece is one
# `demo-render --frames FIRST:END --no-audio`, which starts the tunnels' ring
# phase where one process would have it, so the joined frames are those of a
# single capture, at the same timestamps. ffmpeg's concat demuxer joins the
# pieces (-c copy) and muxes the music once. --jobs is the number of pieces
# run at once on each host, 1 to 64 (each process takes about 200 MB).
# These options of GNU parallel go to it: --sshlogin/-S HOST,HOST,
# --sshloginfile/--slf FILE, --nice N, --ssh CMD, --sshdelay S, --delay S,
# --load N, --memfree SIZE, --timeout S, --retries N, --controlmaster/-M,
# --noswap, --filter-hosts. Remote hosts need demo-render and RUNDIR at the
# same paths as here; their pieces come back through parallel's --return.
#
# DEMO_RENDER names the demo-render to run (default build/tools/demo-render).
set -uo pipefail

me=render-parallel
die() { echo "$me: $*" >&2; exit 1; }
# Bad usage: one line, status 2.
misuse() { echo "$me: $*" >&2; exit 2; }
usage() { sed -n '2,/^set /p' "$0" | sed -e '$d' -e 's/^# \{0,1\}//'; exit 0; }

# Up to this many demo-render processes at once on one host.
max_jobs=64
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/demo-timing.bash"
demo_render=${DEMO_RENDER:-$root/build/tools/demo-render}
dir= video= jobs= from=0 to=$end_row size=1920x1080 fps=60 pieces= preset= crf=
extra=()
while [ $# -gt 0 ]; do
  case $1 in
    -h|--help) usage ;;
    --dir|--video|--jobs|--from|--to|--size|--fps|--pieces|--preset|--crf)
      [ $# -ge 2 ] || misuse "$1 needs a value"
      name=${1#--}
      printf -v "$name" '%s' "$2"
      shift 2 ;;
    --sshlogin|-S|--sshloginfile|--slf|--nice|--ssh|--sshdelay|--delay|--load|--memfree|\
    --timeout|--retries)
      [ $# -ge 2 ] || misuse "$1 needs a value"
      extra+=("$1" "$2")
      shift 2 ;;
    --controlmaster|-M|--noswap|--filter-hosts)
      extra+=("$1")
      shift ;;
    # parallel's other spellings of --jobs would override the limit.
    -j*|-P*|--max-procs*|--jobs=*) misuse "$1: give the number of pieces at once as --jobs N" ;;
    -*) misuse "unknown option $1 (see --help)" ;;
    *) misuse "unexpected argument $1 (see --help)" ;;
  esac
done
[ -n "$dir" ] && [ -n "$video" ] && [ -n "$jobs" ] ||
  misuse "--dir, --video and --jobs are required (see --help)"
# Every value is checked here, before any piece starts, so that a typo is
# named as the option it is and not as a failure halfway.
count() { [[ $2 =~ ^[1-9][0-9]{0,8}$ ]] || misuse "bad value for $1: $2 (a whole number from 1)"; }
row() { [[ $2 =~ ^[0-9]+([.][0-9]+)?$ ]] || misuse "bad value for $1: $2 (a row, 0 to $end_row)"; }
count --jobs "$jobs"
[ "$jobs" -le "$max_jobs" ] ||
  misuse "--jobs $jobs is over $max_jobs (pieces at once on each host, about 200 MB each)"
pieces=${pieces:-$jobs}
count --pieces "$pieces"
row --from "$from"
row --to "$to"
awk -v t="$to" -v end="$end_row" 'BEGIN { exit !(t + 0 <= end) }' ||
  misuse "--to $to is past the demo's end, row $end_row"
awk -v f="$from" -v t="$to" 'BEGIN { exit !(t + 0 > f + 0) }' || misuse "--to must be after --from"
[[ $fps =~ ^[0-9]+([.][0-9]+)?$ ]] && awk -v r="$fps" 'BEGIN { exit !(r > 0 && r <= 1000) }' ||
  misuse "bad value for --fps: $fps (frames a second, above 0 and up to 1000)"
[[ $size =~ ^[1-9][0-9]{0,4}x[1-9][0-9]{0,4}$ ]] && [ "${size%x*}" -le 16384 ] &&
  [ "${size#*x}" -le 16384 ] || misuse "bad value for --size: $size (WxH, each 1 to 16384)"
[ -z "$crf" ] || { [[ $crf =~ ^[0-9]{1,2}$ ]] && [ "$crf" -le 51 ]; } ||
  misuse "bad value for --crf: $crf (0 to 51)"
for tool in parallel ffmpeg; do
  command -v "$tool" >/dev/null || die "$tool is not installed (scripts/install-deps.sh video)"
done
[ -x "$demo_render" ] || die "no demo-render at $demo_render (build it, or set DEMO_RENDER)"
[ "${demo_render#/}" != "$demo_render" ] || demo_render=$PWD/$demo_render
run_dir=$(cd "$dir" 2>/dev/null && pwd) || die "cannot enter $dir"
dir=$run_dir
# The music the demo plays (its music_url), relative to the run folder.
music=$dir/data/brenlo.mp3
[ -r "$music" ] || die "cannot read $music"

# The same frame count as demo-render's, in the same double arithmetic; should
# the two ever disagree, demo-render refuses the last piece rather than drop
# or add a frame.
frames=$(awk -v f="$from" -v t="$to" -v r="$fps" -v rps="$rows_per_second" \
  'BEGIN { n = (t / rps - f / rps) * r - 1e-9; c = int(n); if (c < n) c++; print c }')
[ "$frames" -ge 1 ] 2>/dev/null || die "no frame between --from $from and --to $to"
[ "$pieces" -le "$frames" ] || pieces=$frames

out_dir=$(dirname "$video")
[ -d "$out_dir" ] && [ -w "$out_dir" ] || die "cannot write to $out_dir"
out_dir=$(cd "$out_dir" && pwd)
video=$out_dir/$(basename "$video")
# Pieces and the joined file live beside OUT.mp4, so that the rename is atomic
# and nothing appears under its name before it is complete.
work=$(mktemp -d "$out_dir/.render-parallel.XXXXXX") || die "cannot make a folder in $out_dir"
trap 'rm -rf "$work"' EXIT
parallel_pid=
interrupted() {
  if [ -n "$parallel_pid" ]; then
    kill -INT "$parallel_pid" 2>/dev/null
    wait "$parallel_pid" 2>/dev/null
  fi
  echo "$me: interrupted; nothing written to $video" >&2
  exit "$1"
}
trap 'interrupted 130' INT
trap 'interrupted 143' TERM

encoder=()
[ -n "$preset" ] && encoder+=(--preset "$preset")
[ -n "$crf" ] && encoder+=(--crf "$crf")
for ((k = 0; k < pieces; k++)); do
  printf '%d %d %d\n' "$k" $((frames * k / pieces)) $((frames * (k + 1) / pieces))
done >"$work/pieces.txt"

quote() { printf '%q' "$1"; }
# Absolute piece paths: a remote host makes the same folder and parallel
# brings the piece back to where it belongs here.
command="mkdir -p $(quote "$work") && $(quote "$demo_render") --dir $(quote "$dir") --from $(quote "$from") --to $(quote "$to")"
command+=" --fps $(quote "$fps") --size $(quote "$size") --no-audio"
for word in "${encoder[@]}"; do command+=" $(quote "$word")"; done
command+=" --frames {2}:{3} --video $(quote "$work")/piece-{1}.mp4 2>&1"

# Each piece reports its frames done as lines; the sum is the job's progress.
progress() {
  local -a done=()
  local tag line count sum start now rate
  start=$EPOCHREALTIME
  while IFS= read -r line; do
    tag=${line%%$'\t'*}
    line=${line#*$'\t'}
    if [[ $line =~ ^demo-render:\ frame\ ([0-9]+)/ ]]; then
      done[tag]=${BASH_REMATCH[1]}
      sum=0
      for count in "${done[@]}"; do sum=$((sum + count)); done
      now=$EPOCHREALTIME
      rate=$(awk -v n="$sum" -v a="$start" -v b="$now" -v t="$frames" \
        'BEGIN { r = n / ((b - a) > 1e-6 ? b - a : 1e-6); printf "%.1f frames/s, %.0f s left", r, (t - n) / r }')
      if [ -t 2 ]; then
        printf '\r%s: frame %d/%d, %s   ' "$me" "$sum" "$frames" "$rate" >&2
      else
        printf '%s: frame %d/%d, %s\n' "$me" "$sum" "$frames" "$rate" >&2
      fi
    elif [ "$line" != "$work/piece-$tag.mp4" ]; then
      # Anything else is a piece's failure; the first one is the cause.
      printf 'piece %s: %s\n' "$tag" "$line" >>"$work/errors.txt"
    fi
  done
  [ -t 2 ] && printf '\n' >&2
  return 0
}

cd "$work" || die "cannot enter $work"
# parallel runs in the background and the shell waits for it: a signal then
# runs the trap at once. (Waiting for it in the foreground, the shell takes
# Ctrl-C as handled when parallel exits without dying of it, and skips the
# trap.)
mkfifo progress.fifo || die "cannot make a pipe in $work"
parallel --jobs "$jobs" --colsep ' ' --line-buffer --tagstring '{1}' --halt now,fail=1 \
  --return "$work/piece-{1}.mp4" --cleanup "${extra[@]}" "$command" \
  <pieces.txt 2>parallel.err >progress.fifo &
parallel_pid=$!
progress <progress.fifo &
progress_pid=$!
wait "$parallel_pid"
status=$?
parallel_pid=
wait "$progress_pid"
if [ "$status" -ne 0 ]; then
  cause=$(head -n 1 errors.txt 2>/dev/null)
  [ -n "$cause" ] || cause=$(grep -v -e '^$' -e '^parallel: Warning:' parallel.err | head -n 1)
  die "${cause:-parallel failed with status $status}"
fi
# Each piece's length is stated. Left to itself the concat demuxer takes it
# from the piece's movie header, in milliseconds rounded up, and every later
# frame came up to 1 ms late per seam: off the frame grid, so a player or a
# comparison by timestamp paired it with the frame before, and the music
# drifted from the picture. The stated lengths are the differences of the
# seams' own times in microseconds (the demuxer's unit), so the rounding never
# adds up and each frame lands on the tick a single capture gives it.
while read -r k first end; do
  [ -s "piece-$k.mp4" ] || die "piece $k did not come back"
  printf "file 'piece-%d.mp4'\n" "$k"
  awk -v a="$first" -v b="$end" -v r="$fps" 'BEGIN {
    us = sprintf("%.0f", b * 1e6 / r) - sprintf("%.0f", a * 1e6 / r)
    printf "duration %d.%06d\n", int(us / 1e6), us % 1e6 }'
done <pieces.txt >list.txt

from_sec=$(awk -v f="$from" -v rps="$rows_per_second" 'BEGIN { printf "%.6f", f / rps }')
ffmpeg -hide_banner -loglevel error -nostdin -y -f concat -safe 0 -i list.txt \
  -ss "$from_sec" -i "$music" -map 0:v -map 1:a -c:v copy -c:a aac -b:a 192k -shortest \
  -movflags +faststart -f mp4 joined.mp4 2>ffmpeg.err ||
  die "ffmpeg cannot join the pieces: $(head -n 1 ffmpeg.err)"
mv -f "$work/joined.mp4" "$video" || die "cannot write $video"
echo "$video"
