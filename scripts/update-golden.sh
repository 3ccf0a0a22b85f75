#!/usr/bin/env bash
# Remakes the golden frames of the demo (tests/fixtures/golden/) from the
# current build, after a change that is meant to change the picture.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build build -j"$(nproc)" --target demo demo-render
rows=$(sed -n 's/^const char\* const kRows\[\] = {\(.*\)};/\1/p' tests/demo/GoldenFramesTest.cpp | tr -d '" ')
build/tools/demo-render --dir build/demo --rows "$rows" --size 640x360 --out tests/fixtures/golden
