#!/usr/bin/env bash
# Remakes the golden frames of the demo (tests/fixtures/golden/) from the
# current build, after a change that is meant to change the picture.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build build -j"$(nproc)" --target demo demo-render
# The rows of kRows, which may span several lines.
rows=$(sed -n '/^const char\* const kRows\[\] = {/,/};/p' tests/demo/GoldenFramesTest.cpp |
  tr -d '\n' | sed 's/.*{\(.*\)}.*/\1/' | tr -d '" ')
rm -f tests/fixtures/golden/row-*.png
build/tools/demo-render --dir build/demo --rows "$rows" --size 640x360 --out tests/fixtures/golden
