#!/usr/bin/env bash
# Capture speed of two builds side by side: each round runs build A's and then
# build B's demo-render --video over the same span, so that both see the same
# machine load, and prints frames/s per run, the mean of each and B/A.
#
# usage: scripts/capture-bench.sh BUILD_A BUILD_B [--from ROW] [--to ROW]
#       [--size 1280x720] [--fps 60] [--rounds 3] [--split-b N]
#
# BUILD is a build folder (BUILD/tools/demo-render, run folder BUILD/demo).
# --split-b N captures B's span through scripts/render-parallel.sh with N
# processes of LP_NUM_THREADS=1 each instead of one process.
set -uo pipefail
me=capture-bench
die() { echo "$me: $*" >&2; exit 1; }
misuse() { echo "$me: $*" >&2; exit 2; }
usage() { sed -n '2,/^set -/p' "$0" | sed -e '$d' -e 's/^# \{0,1\}//'; }
from=768 to=814.4 size=1280x720 fps=60 rounds=3 split=
builds=()
while [ $# -gt 0 ]; do
  case $1 in
    -h|--help) usage; exit 0 ;;
    --from|--to|--size|--fps|--rounds|--split-b)
      [ $# -ge 2 ] || misuse "$1 needs a value"
      case $1 in
        --from) from=$2 ;;
        --to) to=$2 ;;
        --size) size=$2 ;;
        --fps) fps=$2 ;;
        --rounds) rounds=$2 ;;
        --split-b) split=$2 ;;
      esac
      shift 2 ;;
    -*) misuse "unknown option $1 (see --help)" ;;
    *) builds+=("$1"); shift ;;
  esac
done
[ ${#builds[@]} -eq 2 ] || misuse "give two build folders, BUILD_A and BUILD_B (see --help)"
a=${builds[0]} b=${builds[1]}
for build in "$a" "$b"; do
  [ -x "$build/tools/demo-render" ] || die "no $build/tools/demo-render"
  [ -d "$build/demo" ] || die "no run folder $build/demo"
done
script=$(cd "$(dirname "$0")" && pwd)/render-parallel.sh
. "$(dirname "$script")/demo-timing.bash"
frames=$(awk -v f="$from" -v t="$to" -v r="$fps" -v rps="$rows_per_second" \
  'BEGIN { n = (t / rps - f / rps) * r - 1e-9; c = int(n); if (c < n) c++; print c }')
work=$(mktemp -d) || die "cannot make a temporary folder"
trap 'rm -rf "$work"' EXIT

# Prints the frames/s of one capture with build $1 ($2: split into that many
# processes, or empty).
run() {
  local build=$1 jobs=$2 start end
  start=$EPOCHREALTIME
  if [ -n "$jobs" ]; then
    LP_NUM_THREADS=1 DEMO_RENDER="$build/tools/demo-render" "$script" --dir "$build/demo" \
      --video "$work/out.mp4" --jobs "$jobs" --from "$from" --to "$to" --size "$size" \
      --fps "$fps" >/dev/null 2>"$work/err.txt"
  else
    "$build/tools/demo-render" --dir "$build/demo" --video "$work/out.mp4" --from "$from" \
      --to "$to" --size "$size" --fps "$fps" >/dev/null 2>"$work/err.txt"
  fi || die "capture with $build failed: $(tr '\r' '\n' <"$work/err.txt" | grep -v frame | head -n 1)"
  end=$EPOCHREALTIME
  awk -v n="$frames" -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", n / (b - a) }'
}

echo "$frames frames, rows $from to $to, $size at $fps fps; A = $a, B = $b${split:+ split in $split}"
sum_a=0 sum_b=0
for ((round = 1; round <= rounds; round++)); do
  rate_a=$(run "$a" "") || exit 1
  rate_b=$(run "$b" "$split") || exit 1
  echo "round $round: A $rate_a frames/s, B $rate_b frames/s, B/A $(awk -v x="$rate_a" -v y="$rate_b" 'BEGIN { printf "%.2f", y / x }')"
  sum_a=$(awk -v s="$sum_a" -v x="$rate_a" 'BEGIN { print s + x }')
  sum_b=$(awk -v s="$sum_b" -v x="$rate_b" 'BEGIN { print s + x }')
done
awk -v a="$sum_a" -v b="$sum_b" -v n="$rounds" \
  'BEGIN { printf "mean: A %.2f frames/s, B %.2f frames/s, B/A %.2f\n", a / n, b / n, b / a }'
