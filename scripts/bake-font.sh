#!/usr/bin/env bash
# Re-bakes the font shipped in data/fonts/ from DejaVu Sans (fonts-dejavu-core)
# with the fontbake tool of a finished build.
#   scripts/bake-font.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
"$build/tools/fontbake" --size 24 --page-file fonts/dejavu-sans-24_0.png \
  /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf \
  data/fonts/dejavu-sans-24.fnt data/fonts/dejavu-sans-24_0.png
