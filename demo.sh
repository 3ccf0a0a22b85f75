#!/usr/bin/env bash
# Installs what is missing, builds a release build, stages the run folder
# (build/demo/) and plays the demo. Escape ends it.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh demo

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target demo

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: playing under a virtual X server (Xvfb)."
  exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp -noreset" build/demo/demo
fi
exec build/demo/demo
