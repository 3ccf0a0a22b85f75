#!/usr/bin/env bash
# Renders a span of the demo to an mp4 with several demo-render processes at
# once, on this machine or on several through GNU parallel, and joins the
# pieces without encoding them again.
#
#   scripts/render-parallel.sh --dir RUNDIR --video OUT.mp4 --jobs N
#       [--from ROW] [--to ROW] [--size WxH] [--fps F]
#       [--pieces K] [--preset P] [--crf N] [PARALLEL OPTIONS...]
#
# The span's frames (the same grid as one `demo-render --video` of --from/--to)
# are cut into K pieces of whole frames (default K = N); each piece is one
# `demo-render --frames FIRST:END --no-audio`, which starts the tunnels' ring
# phase where one process would have it, so the joined frames are those of a
# single capture. ffmpeg's concat demuxer joins the pieces (-c copy) and muxes
# the music once. Any other option, with its value when the next word does not
# start with "-", goes to parallel: --sshlogin HOST,HOST, --sshloginfile FILE,
# --nice N and so on. Remote hosts need demo-render and RUNDIR at the same paths
# as here; their pieces come back through parallel's --return.
#
# DEMO_RENDER names the demo-render to run (default build/tools/demo-render).
set -uo pipefail

me=render-parallel
die() { echo "$me: $*" >&2; exit 1; }
usage() { sed -n '6,8p' "$0" | sed 's/^#//' >&2; exit 2; }

root=$(cd "$(dirname "$0")/.." && pwd)
demo_render=${DEMO_RENDER:-$root/build/tools/demo-render}
dir= video= jobs= from=0 to=3061 size=1920x1080 fps=60 pieces= preset= crf=
extra=()
while [ $# -gt 0 ]; do
  case $1 in
    --dir|--video|--jobs|--from|--to|--size|--fps|--pieces|--preset|--crf)
      [ $# -ge 2 ] || { echo "$me: $1 needs a value" >&2; exit 2; }
      name=${1#--}
      printf -v "$name" '%s' "$2"
      shift 2 ;;
    -h|--help) usage ;;
    -*)
      extra+=("$1")
      if [ $# -ge 2 ] && [ "${2#-}" = "$2" ]; then
        extra+=("$2")
        shift
      fi
      shift ;;
    *) echo "$me: unexpected argument $1 (see --help)" >&2; exit 2 ;;
  esac
done
[ -n "$dir" ] && [ -n "$video" ] && [ -n "$jobs" ] || usage
[[ $jobs =~ ^[1-9][0-9]*$ ]] || { echo "$me: bad value for --jobs: $jobs" >&2; exit 2; }
pieces=${pieces:-$jobs}
[[ $pieces =~ ^[1-9][0-9]*$ ]] || { echo "$me: bad value for --pieces: $pieces" >&2; exit 2; }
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
frames=$(awk -v f="$from" -v t="$to" -v r="$fps" \
  'BEGIN { n = (t / 23.2 - f / 23.2) * r - 1e-9; c = int(n); if (c < n) c++; print c }')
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
for ((k = 0; k < pieces; k++)); do
  [ -s "piece-$k.mp4" ] || die "piece $k did not come back"
  printf "file 'piece-%d.mp4'\n" "$k"
done >list.txt

from_sec=$(awk -v f="$from" 'BEGIN { printf "%.6f", f / 23.2 }')
ffmpeg -hide_banner -loglevel error -nostdin -y -f concat -safe 0 -i list.txt \
  -ss "$from_sec" -i "$music" -map 0:v -map 1:a -c:v copy -c:a aac -b:a 192k -shortest \
  -movflags +faststart -f mp4 joined.mp4 2>ffmpeg.err ||
  die "ffmpeg cannot join the pieces: $(head -n 1 ffmpeg.err)"
mv -f "$work/joined.mp4" "$video" || die "cannot write $video"
echo "$video"
