#!/usr/bin/env bash
# Remakes docs/demo-frames.png, the README's frame sheet: one frame every 4
# seconds of the whole demo (every 92.8 rows from row 0), six to a line, from
# demo-render stills of the staged build (a still is the frame a capture
# shows at that moment: demo-render warms the tunnels up as a video would).
# usage: scripts/make-frame-sheet.sh
set -euo pipefail
usage() { sed -n '2,/^set -/p' "$0" | sed -e '$d' -e 's/^# \{0,1\}//'; }
case ${1:-} in
  -h|--help) usage; exit 0 ;;
  -*) echo "make-frame-sheet.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
esac
[ $# -eq 0 ] || { echo "make-frame-sheet.sh: unexpected argument $1 (see --help)" >&2; exit 2; }
cd "$(dirname "$0")/.."
scripts/build.sh demo demo-render
. scripts/demo-timing.bash
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rows=$(awk -v rps="$rows_per_second" -v end="$end_row" \
  'BEGIN { for (t = 0; t * rps <= end; t += 4) printf "%s%g", (t ? "," : ""), t * rps }')
build/tools/demo-render --dir build/demo --rows "$rows" --size 1280x720 --out "$work" >/dev/null
inputs=() scale="" stack="" layout="" i=0
IFS=, read -ra list <<<"$rows"
for row in "${list[@]}"; do
  inputs+=(-i "$work/row-$row.png")
  scale+="[$i:v]scale=256:144,pad=260:148:2:2:color=0x10101a[s$i];"
  stack+="[s$i]"
  layout+="$((i % 6 * 260))_$((i / 6 * 148))|"
  i=$((i + 1))
done
ffmpeg -loglevel error -y "${inputs[@]}" \
  -filter_complex "${scale}${stack}xstack=inputs=$i:layout=${layout%|}:fill=0x10101a" \
  -frames:v 1 "$work/sheet.png"
mv "$work/sheet.png" docs/demo-frames.png
echo "Wrote docs/demo-frames.png ($i frames)"
