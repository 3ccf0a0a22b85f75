#!/usr/bin/env bash
# Re-bakes the font shipped in data/fonts/ from DejaVu Sans (fonts-dejavu-core)
# with the fontbake tool of a finished build (default build/).
# usage: scripts/bake-font.sh [BUILD_DIR]
set -euo pipefail
usage() { sed -n '2,/^set -/p' "$0" | sed -e '$d' -e 's/^# \{0,1\}//'; }
case ${1:-} in
  -h|--help) usage; exit 0 ;;
  -*) echo "bake-font.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
esac
[ $# -le 1 ] || { echo "bake-font.sh: unexpected argument $2 (see --help)" >&2; exit 2; }
cd "$(dirname "$0")/.."
build=${1:-build}
"$build/tools/fontbake" --size 24 --page-file fonts/dejavu-sans-24_0.png \
  /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf \
  data/fonts/dejavu-sans-24.fnt data/fonts/dejavu-sans-24_0.png
