#!/usr/bin/env bash
# Installs what is missing, builds the demo and starts its edit mode from the
# repository root: tracks from tracks/demo.tracks, images, meshes and shaders
# from data/, each reloaded when saved. The options go to the demo:
# usage: ./edit.sh [--tracks FILE] [--window WxH] [--row R] [--paused]
# for example ./edit.sh --row 546.74 --paused --window 1600x900
# Escape quits; build/demo/demo --help lists the keys.
set -euo pipefail
usage() { sed -n '2,/^set -/p' "$0" | sed -e '$d' -e 's/^# \{0,1\}//'; }
# The options are checked before anything is installed or built; their
# values are the demo's to judge.
args=("$@")
while [ $# -gt 0 ]; do
  case $1 in
    -h|--help) usage; exit 0 ;;
    --tracks|--window|--row)
      [ $# -ge 2 ] || { echo "edit.sh: $1 needs a value" >&2; exit 2; }
      shift 2 ;;
    --paused) shift ;;
    -*) echo "edit.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
    *) echo "edit.sh: unexpected argument $1 (see --help)" >&2; exit 2 ;;
  esac
done
cd "$(dirname "$0")"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "edit.sh: the edit mode needs a display (none found in DISPLAY or WAYLAND_DISPLAY)" >&2
  exit 1
fi
scripts/install-deps.sh demo
scripts/build.sh demo
exec build/demo/demo --edit "${args[@]}"
