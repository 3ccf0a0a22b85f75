#!/usr/bin/env bash
# Installs what is missing, builds the demo and starts its edit mode from the
# repository root: tracks from tracks/demo.tracks, images, meshes and shaders
# from data/, each reloaded when saved. Arguments go to the demo, for example
#   ./edit.sh --row 768 --window 1600x900
# Escape quits; demo --help lists the keys.
set -euo pipefail
cd "$(dirname "$0")"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "edit.sh: the edit mode needs a display (none found in DISPLAY or WAYLAND_DISPLAY)" >&2
  exit 1
fi
scripts/install-deps.sh demo
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target demo
exec build/demo/demo --edit "$@"
