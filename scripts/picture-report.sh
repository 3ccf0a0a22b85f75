#!/usr/bin/env bash
# Measures the demo's picture against the goals for what an audience sees and
# prints them as a table:
# usage: scripts/picture-report.sh [--size WxH] [--keep DIR]
# (--size: the frames measured, default 320x180; --keep DIR: also leaves the
# rendered video, the frame differences and the track values in DIR)
#
# Renders every frame at 60 frames a second with demo-render from the built
# run folder (build/demo), and reads the tracks with synctool eval at every
# row. The figures:
#   Beat        drop bars (the sections named drop*, 32 rows a bar) where at
#               least 3 of the 4 beats carry an onset within 1 row and at
#               least two thirds of the bar's onsets fall on beats. An onset
#               is a local peak of the mean absolute luma difference between
#               frames 1/60 s apart, at least 1.5 times the median of the 13
#               differences around it and at least 0.5 (of 255).
#   Variety     scenes: the set of main elements shown (tunnel, box, letters,
#               hat, skyline, pages; the tunnel counts unless the opaque
#               background hides it, a page when its alpha is above 0.05),
#               per row, rows under a black fade of 0.95 or more left out; a
#               scene appears once per run of at least 8 rows. Distinct
#               scenes, and how often the most repeated one appears.
#   Collisions  rows with a page over a mesh (hat, letters, box) or over the
#               logo, at page alpha above 0.05.
#   Still       bars within 12 dB of the loudest bar of the music whose mean
#               frame difference is under 0.2.
#   Cards       the share of the running time with a page at alpha 0.5 or more
#               that fills the frame (over the sepia backdrop, or its own
#               mean alpha 0.5 or more).
# Exits non-zero when a goal is missed.
set -euo pipefail
size=320x180
keep=
while [ $# -gt 0 ]; do
  case $1 in
    -h|--help)
      sed -n '2,/^set -/p' "$0" | sed -e '$d' -e 's/^# \{0,1\}//'
      exit 0 ;;
    --size)
      [[ ${2:-} =~ ^[0-9]+x[0-9]+$ ]] || { echo "picture-report.sh: --size needs WxH" >&2; exit 2; }
      size=$2; shift 2 ;;
    --keep)
      [ -n "${2:-}" ] || { echo "picture-report.sh: --keep needs a folder" >&2; exit 2; }
      keep=$2; shift 2 ;;
    -*) echo "picture-report.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
    *) echo "picture-report.sh: unexpected argument $1 (see --help)" >&2; exit 2 ;;
  esac
done
cd "$(dirname "$0")/.."
. scripts/demo-timing.bash

for tool in ffmpeg python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "picture-report.sh: $tool not found (scripts/install-deps.sh test installs it)" >&2
    exit 1
  fi
done
scripts/build.sh demo demo-render synctool >/dev/null
run=build/demo

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# Lossless, so the differences are the renderer's, not the encoder's.
echo "picture-report.sh: rendering rows 0 to $end_row at 60 fps, $size" >&2
build/tools/demo-render --dir "$run" --video "$tmp/frames.mp4" --fps 60 --size "$size" \
  --no-audio --preset ultrafast --crf 0 --samples 0 >/dev/null 2>&1
ffmpeg -nostdin -v error -i "$tmp/frames.mp4" -vf \
  "format=gray,tblend=all_mode=difference,signalstats,metadata=print:key=lavfi.signalstats.YAVG:file=$tmp/diff.txt" \
  -f null -
# The music, mono at a quarter of its rate: enough for bar levels.
ffmpeg -nostdin -v error -i data/brenlo.mp3 -ac 1 -ar 11025 -f s16le "$tmp/music.raw"

rows=$(seq 0 "$end_row")
mkdir "$tmp/tracks"
for name in fade:fg_black tunnel:variation tunnel:texture bgimage:type hat:visible kov:visible \
  wobble:visible fgimagetype overlay:index overlay:alpha kovimage:visible; do
  if [ -f "$run/sync_$name.track" ]; then
    # shellcheck disable=SC2086
    build/tools/synctool eval "$run/sync_$name.track" $rows >"$tmp/tracks/$name"
  else
    : >"$tmp/tracks/$name"
  fi
done
# The overlay pages by index, as the demo's table lists them.
sed -n '/const char\* const overlays\[/,/};/p' demo/Resources.cpp |
  grep -o '"data/[^"]*"' | tr -d '"' >"$tmp/pages"
while read -r page; do
  ffmpeg -nostdin -v error -i "$run/$page" -vf "alphaextract,signalstats,metadata=print:key=lavfi.signalstats.YAVG:file=-" \
    -f null - | awk -F= '/YAVG/ { print $2 }'
done <"$tmp/pages" >"$tmp/page-alpha"
if [ -n "$keep" ]; then
  mkdir -p "$keep"
  cp -r "$tmp"/. "$keep"/
fi

python3 - "$tmp" "$end_row" "$rows_per_second" tracks/demo.tracks <<'PY'
import array, os, re, statistics, sys

tmp, end_row, rows_per_second, source = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), sys.argv[4]
fps = 60.0

# --- frame differences: entry i is between frames i and i + 1 ---
diffs = [float(m.group(1)) for m in re.finditer(r"YAVG=([0-9.]+)", open(os.path.join(tmp, "diff.txt")).read())]
def row_of_transition(i):
    return (i + 1) / fps * rows_per_second

onsets = []
for i in range(1, len(diffs) - 1):
    d = diffs[i]
    if d > diffs[i - 1] and d >= diffs[i + 1] and d >= 0.5:
        around = diffs[max(0, i - 6):i + 7]
        if d >= 1.5 * statistics.median(around):
            onsets.append(row_of_transition(i))

# --- sections ---
markers = []
for line in open(source):
    m = re.match(r"\s*marker\s+(\d+)\s+(\S+)", line)
    if m:
        markers.append((int(m.group(1)), m.group(2)))
markers.sort()
drop_bars = []
for k, (row, name) in enumerate(markers):
    if name.startswith("drop"):
        end = markers[k + 1][0] if k + 1 < len(markers) else end_row
        drop_bars += [(name, b) for b in range(row, end, 32)]

beat_bars = 0
three_of_four = 0
for name, bar in drop_bars:
    inside = [r for r in onsets if bar - 1 <= r < bar + 31]
    hit = sum(1 for b in range(4) if any(abs(r - (bar + 8 * b)) <= 1 for r in inside))
    on = sum(1 for r in inside if abs(r - 8 * round(r / 8)) <= 1)
    three_of_four += hit >= 3
    if hit >= 3 and inside and on * 3 >= 2 * len(inside):
        beat_bars += 1

# --- track values per row ---
def track(name):
    values = [float(v) for v in open(os.path.join(tmp, "tracks", name)).read().split()]
    return values if values else [0.0] * (end_row + 1)
t = {n: track(n) for n in os.listdir(os.path.join(tmp, "tracks"))}
page_alpha = [float(v) / 255.0 for v in open(os.path.join(tmp, "page-alpha")).read().split()]

def page_shown(r, at_least=0.05):
    index = int(t["overlay:index"][r]) if t["overlay:index"][r] == t["overlay:index"][r] else -1
    return 0 <= index < len(page_alpha) and t["overlay:alpha"][r] > at_least, index

scenes = []
collisions = []
card_rows = 0
for r in range(end_row + 1):
    shown, index = page_shown(r)
    meshes = [n for n, k in (("hat", "hat:visible"), ("letters", "kov:visible"), ("box", "wobble:visible")) if t[k][r] >= 1]
    logo = t["kovimage:visible"][r] > 0.05
    if shown and (meshes or logo):
        collisions.append(r)
    full, _ = page_shown(r, 0.5)
    if full and t["overlay:alpha"][r] >= 0.5 and (5 <= index <= 12 or page_alpha[index] >= 0.5):
        card_rows += 1
    if t["fade:fg_black"][r] >= 0.95:
        scenes.append(None)
        continue
    elements = []
    tunnel = 0 <= int(t["tunnel:texture"][r]) <= 2 and 0 <= int(t["tunnel:variation"][r]) <= 2
    if tunnel and int(t["bgimage:type"][r]) not in (1, 2):
        elements.append("tunnel")
    elements += [n for n in ("box", "letters", "hat") if n in meshes]
    if int(t["fgimagetype"][r]) >= 1:
        elements.append("skyline")
    if shown:
        elements.append("pages")
    scenes.append("+".join(elements) or "nothing")

runs = []
start = 0
for r in range(1, end_row + 2):
    if r > end_row or scenes[r] != scenes[start]:
        if scenes[start] is not None and r - start >= 8:
            runs.append((scenes[start], start, r))
        start = r
appearances = {}
for scene, a, b in runs:
    appearances.setdefault(scene, []).append((a, b))
most = max(appearances.items(), key=lambda kv: len(kv[1])) if appearances else ("-", [])

def ranges(rows_list):
    out = []
    for r in rows_list:
        if out and r == out[-1][1] + 1:
            out[-1][1] = r
        else:
            out.append([r, r])
    return ", ".join(f"{a}-{b}" if a != b else f"{a}" for a, b in out[:6]) + (" ..." if len(out) > 6 else "")

# --- still bars: loud music, no motion ---
pcm = array.array("h")
with open(os.path.join(tmp, "music.raw"), "rb") as f:
    pcm.frombytes(f.read())
rate = 11025
levels = []
import math
for bar in range(0, end_row, 32):
    a = int(bar / rows_per_second * rate)
    b = min(len(pcm), int((bar + 32) / rows_per_second * rate))
    chunk = pcm[a:b]
    rms = math.sqrt(sum(x * x for x in chunk) / len(chunk)) if len(chunk) else 0.0
    levels.append((bar, 20 * math.log10(rms / 32768.0) if rms > 0 else -200.0))
loudest = max(level for _, level in levels)
still = []
for bar, level in levels:
    if level < loudest - 12:
        continue
    a = int(bar / rows_per_second * fps)
    b = min(len(diffs), int((bar + 32) / rows_per_second * fps))
    if b > a and sum(diffs[a:b]) / (b - a) < 0.2:
        still.append(bar)

cards = card_rows / (end_row + 1) * 100
goals = [
    ("Beat", f"{beat_bars} of {len(drop_bars)} drop bars ({three_of_four} with 3 of 4 beats hit)", f">= 30 of {len(drop_bars)}", beat_bars >= 30),
    ("Variety", f"{len(appearances)} scenes; most repeated {len(most[1])}x ({most[0]})", ">= 10, each <= 2x", len(appearances) >= 10 and len(most[1]) <= 2),
    ("Collisions", f"{len(collisions)} rows" + (f": {ranges(collisions)}" if collisions else ""), "0", not collisions),
    ("Still", f"{len(still)} loud bars" + (f" at rows {', '.join(map(str, still))}" if still else ""), "0", not still),
    ("Cards", f"{cards:.1f} % of the time", "<= 20 %", cards <= 20.0),
]
print(f"{'goal':<11} {'figure':<62} {'target':<18} verdict")
for name, figure, target, ok in goals:
    print(f"{name:<11} {figure:<62} {target:<18} {'ok' if ok else 'MISSED'}")
print()
print(f"{len(onsets)} onsets in {len(diffs) + 1} frames; scenes by appearances:")
for scene, spans in sorted(appearances.items(), key=lambda kv: -len(kv[1])):
    print(f"  {len(spans)}x {scene}: " + ", ".join(f"{a}-{b}" for a, b in spans[:6]) + (" ..." if len(spans) > 6 else ""))
sys.exit(0 if all(ok for *_, ok in goals) else 1)
PY
