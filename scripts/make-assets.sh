#!/usr/bin/env bash
# Regenerates the demo's images and meshes under data/ and the contact sheet
# under docs/ from the generators in tools/assetgen. Deterministic: a second
# run changes no file. The shaders in data/shaders/ are written by hand.
# usage: scripts/make-assets.sh
set -euo pipefail
usage() { sed -n '2,/^set -/p' "$0" | sed -e '$d' -e 's/^# \{0,1\}//'; }
case ${1:-} in
  -h|--help) usage; exit 0 ;;
  -*) echo "make-assets.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
esac
[ $# -eq 0 ] || { echo "make-assets.sh: unexpected argument $1 (see --help)" >&2; exit 2; }
cd "$(dirname "$0")/.."

scripts/build.sh assetgen
build/tools/assetgen "$PWD"
echo "Wrote data/ and docs/contact-sheet.png"
