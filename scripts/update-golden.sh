#!/usr/bin/env bash
# Remakes the golden frames of the demo (tests/fixtures/golden/) from the
# current build (build/), after a change that is meant to change the picture:
# builds the demo and demo-render, deletes the golden frames and renders them
# again.
# usage: scripts/update-golden.sh
set -euo pipefail
usage() { sed -n '2,/^set -/p' "$0" | sed -e '$d' -e 's/^# \{0,1\}//'; }
case ${1:-} in
  -h|--help) usage; exit 0 ;;
  -*) echo "update-golden.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
esac
[ $# -eq 0 ] || { echo "update-golden.sh: unexpected argument $1 (see --help)" >&2; exit 2; }
cd "$(dirname "$0")/.."
scripts/build.sh demo demo-render
# The rows of kRows, which may span several lines.
rows=$(sed -n '/^const char\* const kRows\[\] = {/,/};/p' tests/demo/GoldenFramesTest.cpp |
  tr -d '\n' | sed 's/.*{\(.*\)}.*/\1/' | tr -d '" ')
rm -f tests/fixtures/golden/row-*.png
build/tools/demo-render --dir build/demo --rows "$rows" --size 640x360 --out tests/fixtures/golden
