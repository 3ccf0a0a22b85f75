#!/usr/bin/env bash
# Installs what is missing, builds a release build, stages the run folder
# (build/demo/) and plays the demo. Escape ends it. On a machine with no
# display it renders the demo to build/demo.mp4 instead.
# usage: ./demo.sh
set -euo pipefail
usage() { sed -n '2,/^set -/p' "$0" | sed -e '$d' -e 's/^# \{0,1\}//'; }
# Before anything is installed or built.
case ${1:-} in
  -h|--help) usage; exit 0 ;;
  -*) echo "demo.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
esac
[ $# -eq 0 ] || { echo "demo.sh: unexpected argument $1 (see --help)" >&2; exit 2; }
cd "$(dirname "$0")"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  scripts/install-deps.sh video
  scripts/build.sh demo demo-render
  echo "No display found: rendering the demo to build/demo.mp4 instead of playing it."
  exec build/tools/demo-render --dir build/demo --video build/demo.mp4 --fps 60 --size 1280x720
fi

scripts/install-deps.sh demo
scripts/build.sh demo
exec build/demo/demo
