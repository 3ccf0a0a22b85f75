#!/usr/bin/env bash
# Regenerates the demo's images and meshes under data/ and the contact sheet
# under docs/ from the generators in tools/assetgen. Deterministic: a second
# run changes no file. The shaders in data/shaders/ are written by hand.
#   scripts/make-assets.sh
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j2 --target assetgen
build/tools/assetgen "$PWD"
echo "Wrote data/ and docs/contact-sheet.png"
