#!/usr/bin/env bash
# PLACEHOLDER music until the demo's own soundtrack exists: 134 s of a slow
# chord with a click on every beat (174 bpm), written to data/brenlo.mp3.
set -euo pipefail
cd "$(dirname "$0")/.."
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
sox -n -r 44100 -c 2 -b 16 "$tmp/pad.wav" synth 134 sine 110 sine 164.8 sine 220 \
  tremolo 0.7 40 gain -14
# One beat is 60/174 s; a short tick at the start of each.
sox -n -r 44100 -c 2 -b 16 "$tmp/tick.wav" synth 0.02 sine 1760 fade 0 0.02 0.015 gain -12 \
  pad 0 $(awk 'BEGIN { printf "%.6f", 60/174 - 0.02 }') repeat 390
sox -m "$tmp/pad.wav" "$tmp/tick.wav" "$tmp/mix.wav" trim 0 134
lame --quiet -b 64 --resample 44.1 --tt "PLACEHOLDER (not the soundtrack)" "$tmp/mix.wav" data/brenlo.mp3
echo "wrote data/brenlo.mp3 (placeholder)"
