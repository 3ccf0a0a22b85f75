#!/usr/bin/env bash
# Installs what is missing, builds a release build, stages the run folder
# (build/demo/) and plays the demo. Escape ends it. On a machine with no
# display it renders the demo to build/demo.mp4 instead, saying first how
# many frames that is and about how long it takes; --size and --fps choose
# the video's size and frame rate there (1280x720 and 60 by default).
# usage: ./demo.sh [--size WxH] [--fps F]
# for example ./demo.sh --size 640x360 --fps 30
set -euo pipefail
usage() { sed -n '2,/^set -/p' "$0" | sed -e '$d' -e 's/^# \{0,1\}//'; }
# The options are checked before anything is installed or built; the ranges
# are demo-render's to judge.
size=1280x720
fps=60
given=
while [ $# -gt 0 ]; do
  case $1 in
    -h|--help) usage; exit 0 ;;
    --size|--fps)
      [ $# -ge 2 ] || { echo "demo.sh: $1 needs a value (see --help)" >&2; exit 2; }
      given=$1
      if [ "$1" = --size ]; then
        [[ $2 =~ ^[1-9][0-9]{0,4}x[1-9][0-9]{0,4}$ ]] ||
          { echo "demo.sh: --size takes WxH in pixels, not '$2'" >&2; exit 2; }
        size=$2
      else
        [[ $2 =~ ^[0-9]{1,4}(\.[0-9]+)?$ ]] && awk -v f="$2" 'BEGIN { exit !(f > 0) }' ||
          { echo "demo.sh: --fps takes frames a second above 0, not '$2'" >&2; exit 2; }
        fps=$2
      fi
      shift 2 ;;
    -*) echo "demo.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
    *) echo "demo.sh: unexpected argument $1 (see --help)" >&2; exit 2 ;;
  esac
done
cd "$(dirname "$0")"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # The frames demo-render draws: every 1/fps s of the music up to the last
  # row (scripts/demo-timing.bash). The speed and size are those measured for the
  # whole demo at 1280x720 and 60 fps (docs/measurements.md), scaled by the
  # pixels of a frame as a capture at 640x360 measured against 1280x720:
  # a quarter of the pixels took 0.32 of the CPU time and made a file 0.42
  # as large.
  # shellcheck source=scripts/demo-timing.bash
  . scripts/demo-timing.bash
  read -r frames minutes megabytes < <(awk -v fps="$fps" -v size="$size" -v end="$end_row" \
    -v rate="$rows_per_second" 'BEGIN {
    split(size, wh, "x"); pixels = wh[1] * wh[2] / (1280 * 720)
    frames = int(end / rate * fps - 1e-9); if (frames < end / rate * fps - 1e-9) frames++
    seconds = frames / 25.9 * (0.1 + 0.9 * pixels)
    printf "%d %.0f %.0f\n", frames, seconds / 60 < 1 ? 1 : seconds / 60, 270 * pixels ^ 0.6 * fps / 60 }')
  echo "No display found: rendering the demo to build/demo.mp4 instead of playing it."
  echo "  $frames frames ($size at $fps frames a second, 131.9 s with the music), roughly $megabytes MB."
  echo "  Likely about $minutes min after the build, on a machine like the one measured: 2 cores, no GPU,"
  echo "  25.9 frames/s at 1280x720 (the whole demo in 306 s), scaled to the pixels of a frame."
  if [ -z "$given" ]; then
    echo "  Quicker: ./demo.sh --size 640x360 (about a third of the time) or --fps 30 (half the frames)."
  fi
  scripts/install-deps.sh video
  scripts/build.sh demo demo-render
  exec build/tools/demo-render --dir build/demo --video build/demo.mp4 --fps "$fps" --size "$size"
fi

if [ -n "$given" ]; then
  echo "demo.sh: $given is for the video made on a machine without a display; here the demo plays (build/demo/demo --window WxH for a window)" >&2
  exit 2
fi
scripts/install-deps.sh demo
scripts/build.sh demo
exec build/demo/demo
