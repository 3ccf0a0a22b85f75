#!/usr/bin/env bash
# Regenerates the soundtrack, data/brenlo.mp3, from music/score.txt: builds the
# synthesiser, renders 44.1 kHz 16-bit stereo, encodes VBR mp3 (about 190
# kbit/s) and checks the loudness and true peak that a meter reads from the mp3.
# usage: scripts/make-music.sh
set -euo pipefail
usage() { sed -n '2,/^set -/p' "$0" | sed -e '$d' -e 's/^# \{0,1\}//'; }
case ${1:-} in
  -h|--help) usage; exit 0 ;;
  -*) echo "make-music.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
esac
[ $# -eq 0 ] || { echo "make-music.sh: unexpected argument $1 (see --help)" >&2; exit 2; }
cd "$(dirname "$0")/.."

for tool in cmake lame ffmpeg; do
  if ! command -v "$tool" >/dev/null; then
    echo "make-music.sh: $tool not found (scripts/install-deps.sh test installs it)" >&2
    exit 1
  fi
done

scripts/build.sh synth >/dev/null

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
build/tools/synth/synth music/score.txt "$tmp/brenlo.wav"
# The LAME tag that lame writes records the encoder delay, so a gapless
# decoder starts exactly on the first rendered sample.
lame --quiet -V 2 --tt brenlo "$tmp/brenlo.wav" "$tmp/brenlo.mp3"

summary=$(ffmpeg -hide_banner -nostats -i "$tmp/brenlo.mp3" -af ebur128=peak=true -f null - 2>&1 |
  sed -n '/Summary:/,$p')
lufs=$(awk '/ I:/ { print $2 }' <<<"$summary")
peak=$(awk '/Peak:/ { print $2 }' <<<"$summary")
echo "brenlo.mp3: $(stat -c %s "$tmp/brenlo.mp3") bytes, $lufs LUFS integrated, $peak dBTP true peak"
if ! awk -v l="$lufs" -v p="$peak" 'BEGIN { exit !(l >= -15 && l <= -13 && p <= -1) }'; then
  echo "make-music.sh: data/brenlo.mp3 not replaced: wanted -14 +-1 LUFS and at most -1 dBTP" >&2
  exit 1
fi
mv "$tmp/brenlo.mp3" data/brenlo.mp3
echo "wrote data/brenlo.mp3"
