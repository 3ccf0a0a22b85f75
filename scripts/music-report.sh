#!/usr/bin/env bash
# Measures the soundtrack against the mix goals and prints them as tables:
# usage: scripts/music-report.sh [--bars] [MP3] [SCORE]
# (default data/brenlo.mp3 and music/score.txt; any file ffmpeg reads will do,
# such as the synthesiser's WAV; --bars also lists every bar)
#
# Per section boundary, the four bars before against the first two bars after:
# RMS level, RMS level in the 2-6 kHz band, and side against mid (dB; closer
# to 0 is wider). A drop (a section named drop*) should be at least 2 dB louder
# and no darker than the bars before it. Then how alike the drops sound: each
# bar's spectrum (third-octave band levels of the mid, 31 Hz-16 kHz) correlated
# with the others' (Pearson, averaged over pairs of bars); every drop after the
# first should correlate at most 0.8 with the first and hold a release, two
# bars in a row at least 6 dB under its median bar. Then the widest-to-
# narrowest of the loud bars (within 6 dB of the loudest), the last sound after
# the demo's last row, the length, and the loudness and true peak as a meter
# reads them. --bars adds each bar's correlation with the first drop.
# Exits non-zero when a goal is missed, so a test or a script can rely on it.
set -euo pipefail
list_bars=0
files=()
for arg in "$@"; do
  case $arg in
    -h|--help)
      sed -n '2,/^set -/p' "$0" | sed -e '$d' -e 's/^# \{0,1\}//'
      exit 0 ;;
    --bars) list_bars=1 ;;
    -*) echo "music-report.sh: unknown option $arg (see --help)" >&2; exit 2 ;;
    *) files+=("$arg") ;;
  esac
done
[ ${#files[@]} -le 2 ] || { echo "music-report.sh: unexpected argument ${files[2]} (see --help)" >&2; exit 2; }
# Files given are named from where the script was called; the defaults from the
# repository's top.
mp3=data/brenlo.mp3
score=music/score.txt
[ ${#files[@]} -ge 1 ] && mp3=$(realpath -m -- "${files[0]}")
[ ${#files[@]} -ge 2 ] && score=$(realpath -m -- "${files[1]}")
cd "$(dirname "$0")/.."
. scripts/demo-timing.bash
last_row=$end_row # the music must have died away by then

for tool in ffmpeg sox awk; do
  if ! command -v "$tool" >/dev/null; then
    echo "music-report.sh: $tool not found (scripts/install-deps.sh test installs it)" >&2
    exit 1
  fi
done
for file in "$mp3" "$score"; do
  if [[ ! -r $file ]]; then
    echo "music-report.sh: $file: cannot read" >&2
    exit 1
  fi
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# ffmpeg honours the LAME tag's encoder delay, so sample 0 is row 0.
if ! ffmpeg -v error -i "$mp3" -c:a pcm_s16le "$tmp/all.wav"; then
  echo "music-report.sh: $mp3: cannot decode" >&2
  exit 1
fi
# Mid and side as the two channels; the 2-6 kHz band of the stereo mix.
sox "$tmp/all.wav" "$tmp/ms.wav" remix 1v0.5,2v0.5 1v0.5,2v-0.5
sox "$tmp/all.wav" "$tmp/band.wav" sinc 2000-6000

rate=$(awk '$1 == "rate" { print $2 }' "$score")
frames=$(soxi -s "$tmp/all.wav")
sample() { awk -v r="$1" -v rate="$rate" 'BEGIN { printf "%d", r * 44100 / rate + 0.5 }'; }

# RMS level in dB of rows [$2, $3) of file $1; channel $4 (1 or 2) or both.
rms() {
  local from to
  from=$(sample "$2")
  to=$(sample "$3")
  ((to > frames)) && to=$frames
  if ((to <= from)); then
    echo -200
    return
  fi
  sox "$1" -n trim "${from}s" "$((to - from))s" stats 2>&1 |
    awk -v ch="${4:-0}" '/^RMS lev dB/ { v = ch == 0 ? $4 : $(4 + ch); print (v == "-inf" ? -200 : v) }'
}
# Side against mid in dB over rows [$1, $2).
width() {
  awk -v m="$(rms "$tmp/ms.wav" "$1" "$2" 1)" -v s="$(rms "$tmp/ms.wav" "$1" "$2" 2)" \
    'BEGIN { printf "%.1f", s - m }'
}

mapfile -t sections < <(awk '$1 == "section" { print $2, $3 }' "$score")
length_rows=$(awk '$1 == "length" { print $2 }' "$score")
fails=0
printf '%-10s %5s | %-17s | %-17s | %-13s | %s\n' section row \
  "level dB before/after" "2-6kHz before/after" "side-mid b/a" "drop goal"
for entry in "${sections[@]}"; do
  read -r row name <<<"$entry"
  ((row > 0 && row < length_rows)) || continue
  lb=$(rms "$tmp/all.wav" $((row - 128)) "$row")
  la=$(rms "$tmp/all.wav" "$row" $((row + 64)))
  bb=$(rms "$tmp/band.wav" $((row - 128)) "$row")
  ba=$(rms "$tmp/band.wav" "$row" $((row + 64)))
  wb=$(width $((row - 128)) "$row")
  wa=$(width "$row" $((row + 64)))
  verdict=""
  if [[ $name == drop* ]]; then
    if awk -v lb="$lb" -v la="$la" -v bb="$bb" -v ba="$ba" \
      'BEGIN { exit !(la - lb >= 2 && ba >= bb) }'; then
      verdict="ok"
    else
      verdict="MISSED (wants +2 dB level, no loss in 2-6 kHz)"
      fails=$((fails + 1))
    fi
  fi
  awk -v s="$name" -v r="$row" -v lb="$lb" -v la="$la" -v bb="$bb" -v ba="$ba" \
    -v wb="$wb" -v wa="$wa" -v v="$verdict" 'BEGIN {
      printf "%-10s %5d | %6.1f %6.1f %+4.1f | %6.1f %6.1f %+4.1f | %5.1f %5.1f | %s\n",
        s, r, lb, la, la - lb, bb, ba, ba - bb, wb, wa, v }'
done

# Each section as a whole: a later drop should be brighter and wider.
echo
printf '%-10s %5s %5s | %8s | %8s | %8s\n' section from to "level" "2-6kHz" "side-mid"
for ((i = 0; i < ${#sections[@]}; i++)); do
  read -r row name <<<"${sections[i]}"
  end=$length_rows
  if ((i + 1 < ${#sections[@]})); then
    read -r end _ <<<"${sections[i + 1]}"
  fi
  ((row < end)) || continue
  awk -v s="$name" -v a="$row" -v b="$end" -v l="$(rms "$tmp/all.wav" "$row" "$end")" \
    -v f="$(rms "$tmp/band.wav" "$row" "$end")" -v w="$(width "$row" "$end")" \
    'BEGIN { printf "%-10s %5d %5d | %8.1f | %8.1f | %8.1f\n", s, a, b, l, f, w }'
done

# Every bar's level and width; the loud bars are those within 6 dB of the loudest.
bars=$(awk -v f="$frames" -v rate="$rate" 'BEGIN { printf "%d", f * rate / 44100 / 32 }')
for ((bar = 0; bar < bars; bar++)); do
  echo "$bar $(rms "$tmp/all.wav" $((bar * 32)) $((bar * 32 + 32))) $(width $((bar * 32)) $((bar * 32 + 32)))"
done >"$tmp/bars"

# Bar spectra: the mid's energy in 28 third-octave bands (centres 1000 * 2^(k/3)
# Hz, 31 Hz to 16 kHz; each band two cascaded two-pole band-passes a third of
# an octave wide), summed over each bar and taken in dB. Two bars are compared
# by the Pearson correlation of their 28 levels, and two stretches of bars by
# the mean of that over every pair of bars, one from each (a bar is not paired
# with itself). The squared bands are resampled to 1 kHz, which keeps their
# mean, so that a text pass can sum them per bar.
bands=28
graph="[0:a]pan=mono|c0=0.5*c0+0.5*c1,asplit=$bands"
merge=""
for ((k = 0; k < bands; k++)); do
  graph+="[s$k]"
  merge+="[b$k]"
done
graph+=";"
for ((k = 0; k < bands; k++)); do
  centre=$(awk -v k=$k 'BEGIN { printf "%.2f", 1000 * 2 ^ ((k - 15) / 3) }')
  pass="bandpass=f=$centre:t=o:w=0.3333"
  graph+="[s$k]$pass,$pass,aeval=val(0)*val(0)[b$k];"
done
graph+="${merge}amerge=inputs=$bands,aresample=1000:resampler=soxr"
# od reads the floats in the machine's order, which is f32le's on every
# machine the project builds on.
ffmpeg -v error -i "$tmp/all.wav" -filter_complex "$graph" -f f32le - |
  od -An -v -f -w$((4 * bands)) |
  awk -v rate="$rate" -v bars="$bars" '
    { bar = int((NR - 1) / 1000 * rate / 32); if (bar >= bars) next
      for (k = 1; k <= NF; ++k) energy[bar, k] += $k; n[bar]++ }
    END { for (b = 0; b < bars; ++b) { line = b
      for (k = 1; k <= NF; ++k) { e = n[b] ? energy[b, k] / n[b] : 0
        line = line sprintf(" %.2f", e > 1e-12 ? 10 * log(e) / log(10) : -120) }
      print line } }' >"$tmp/spectra"
if [[ $(wc -l <"$tmp/spectra") != "$bars" ]]; then
  echo "music-report.sh: $mp3: the band analysis gave no spectrum for every bar" >&2
  exit 1
fi

# Per drop: how alike its bars sound, and for every drop after the first, how
# alike they sound to the first drop's (at most 0.8, or it is the first drop
# again) and a release: at least two bars in a row at least 6 dB under the
# drop's median bar.
awk '$1 == "section" { print $2, $3 }' "$score" >"$tmp/sections"
spectra_fails=0
echo
awk -v length_rows="$length_rows" -v out="$tmp/barcorr" '
  function corr(i, j,   k, a, b, sa, sb, saa, sbb, sab, d) {
    for (k = 1; k <= nb; ++k) {
      a = spec[i, k]; b = spec[j, k]
      sa += a; sb += b; saa += a * a; sbb += b * b; sab += a * b
    }
    d = (saa - sa * sa / nb) * (sbb - sb * sb / nb)
    return d > 0 ? (sab - sa * sb / nb) / sqrt(d) : 0
  }
  function mean(a0, a1, b0, b1,   i, j, s, c) {
    for (i = a0; i < a1; ++i) for (j = b0; j < b1; ++j) if (i != j) { s += corr(i, j); ++c }
    return c ? s / c : 0
  }
  FILENAME == ARGV[1] { row[++ns] = $1; name[ns] = $2; next }
  FILENAME == ARGV[2] { nb = NF - 1; for (k = 2; k <= NF; ++k) spec[$1, k - 1] = $k; bars = $1 + 1; next }
  { level[$1] = $2 }
  END {
    for (s = 1; s <= ns; ++s) {
      if (name[s] !~ /^drop/) continue
      from = int(row[s] / 32); to = int((s < ns ? row[s + 1] : length_rows) / 32)
      if (to > bars) to = bars
      if (to - from < 2) continue
      within = mean(from, to, from, to)
      if (!first) {
        first = s; f0 = from; f1 = to
        printf "%-10s bars %2d-%2d: spectra within %.3f\n", name[s], from, to - 1, within
        continue
      }
      against = mean(from, to, f0, f1)
      n = 0
      for (b = from; b < to; ++b) sorted[++n] = level[b]
      for (i = 2; i <= n; ++i) for (j = i; j > 1 && sorted[j - 1] > sorted[j]; --j) {
        t = sorted[j]; sorted[j] = sorted[j - 1]; sorted[j - 1] = t }
      median = n % 2 ? sorted[(n + 1) / 2] : (sorted[n / 2] + sorted[n / 2 + 1]) / 2
      best = 0; run = 0
      for (b = from; b < to; ++b) {
        run = level[b] <= median - 6 ? run + 1 : 0
        if (run > best) { best = run; bestEnd = b }
      }
      verdict = against <= 0.8 && best >= 2 ? "ok" : "MISSED"
      if (verdict != "ok") ++misses
      printf "%-10s bars %2d-%2d: spectra within %.3f, against %s %.3f (wants <= 0.8);", \
        name[s], from, to - 1, within, name[first], against
      if (best) printf " release bars %d-%d, %d bars 6 dB under the median %.1f dB", \
        bestEnd - best + 1, bestEnd, best, median
      else printf " no bar 6 dB under the median %.1f dB", median
      printf " (wants >= 2): %s\n", verdict
    }
    for (b = 0; b < bars; ++b) printf "%d %s\n", b, first ? sprintf("%.3f", mean(b, b + 1, f0, f1)) : "-" >out
    exit misses > 0
  }' "$tmp/sections" "$tmp/spectra" "$tmp/bars" || spectra_fails=1
fails=$((fails + spectra_fails))

if ((list_bars)); then
  echo
  echo "bar   row  level  side-mid  spectrum against the first drop"
  awk 'FILENAME == ARGV[1] { c[$1] = $2; next }
    { printf "%3d %5d %6.1f %6.1f    %s\n", $1, $1 * 32, $2, $3, c[$1] }' "$tmp/barcorr" "$tmp/bars"
fi
read -r loudest narrowest narrowBar widest count < <(awk '
  { level[NR] = $2; w[NR] = $3; bar[NR] = $1; if ($2 > top) top = $2 }
  NR == 1 { top = $2 }
  END {
    lo = 1e9; hi = -1e9
    for (i = 1; i <= NR; ++i) if (level[i] >= top - 6) {
      ++n; if (w[i] < lo) { lo = w[i]; at = bar[i] } if (w[i] > hi) hi = w[i]
    }
    printf "%.1f %.1f %d %.1f %d\n", top, lo, at, hi, n
  }' "$tmp/bars")
echo
echo "loud bars (within 6 dB of the loudest, $loudest dB): $count;" \
  "side-mid from $narrowest dB (bar $narrowBar) to $widest dB"
if awk -v w="$narrowest" 'BEGIN { exit !(w < -12) }'; then
  echo "  MISSED: side should be at most 12 dB under mid in every loud bar"
  fails=$((fails + 1))
fi

seconds=$(awk -v f="$frames" 'BEGIN { printf "%.2f", f / 44100 }')
tail_peak=$(sox "$tmp/all.wav" -n trim "$(sample "$last_row")s" stats 2>&1 |
  awk '/^Pk lev dB/ { print ($4 == "-inf" ? -200 : $4) }')
echo "after row $last_row: peak $tail_peak dBFS (wants < -60); length $seconds s (wants >= 133)"
if awk -v p="$tail_peak" -v s="$seconds" 'BEGIN { exit !(p >= -60 || s < 133) }'; then
  echo "  MISSED"
  fails=$((fails + 1))
fi

summary=$(ffmpeg -hide_banner -nostats -i "$mp3" -af ebur128=peak=true -f null - 2>&1 |
  sed -n '/Summary:/,$p')
lufs=$(awk '/ I:/ { print $2 }' <<<"$summary")
peak=$(awk '/Peak:/ { print $2 }' <<<"$summary")
echo "loudness $lufs LUFS integrated (wants -14 +-1), true peak $peak dBTP (wants <= -1)"
if ! awk -v l="$lufs" -v p="$peak" 'BEGIN { exit !(l >= -15 && l <= -13 && p <= -1) }'; then
  echo "  MISSED"
  fails=$((fails + 1))
fi
exit $((fails > 0))
