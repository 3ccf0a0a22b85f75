#!/usr/bin/env bash
# The edit mode end to end, under the virtual X server that test.sh starts,
# from a working folder of its own (a copy of data/ and a small track source):
#   1. --help, --version and a bad option: statuses 0, 0 and 2; --edit away
#      from data/ says so in one line; --window WxH plays in such a window;
#   2. two screenshots while playing differ, two while paused are alike; the
#      picture follows a resized window, letterboxed;
#   3. four presses of Right from a row between beats land on the fourth
#      beat after it;
#   4. a saved change to the source (fade:fg_black to 1) turns the picture
#      black, in one reload for the editor's burst of events;
#   5. a broken source keeps the picture and names FILE:LINE on stderr, and
#      its line stays on screen with the HUD off; a
#      FIFO saved in its place is named and the mode runs on (and one at
#      start is refused in one line);
#   6. a broken image keeps the old one and names the file; so do a missing
#      one (`no such file`, once) and one over the pixel budget, refused
#      with the limit named;
#   7. a broken shader is named as FILE:LINE on stderr and the old one stays;
#      a marker's terminal escapes reach the status line as \xNN;
#   8. data/ deleted and made again is watched again, saying so, and a save
#      after that is reloaded;
#   9. Escape ends the mode with status 0, and stdout held only status lines;
#  10. the timeline, started paused at row 546.74: Right goes to 552, three
#      Alt+Right to 555; a click at the middle of the strip seeks to 1528,
#      the nearest beat to row 1530.5, and Shift+click to 1530.50; a drag
#      scrubs to the row under the pointer and the wheel moves a beat; at
#      `<` the picture's row advances at half the rate of the mode's own
#      clock; P cycles the preview's size; a Ctrl+drag sets a range on beats
#      and C captures it, in the background, to an mp4 of its length with an
#      audio stream, nothing else left in captures/.
# It waits for the status lines, which the mode prints once the frame that
# shows them is on screen, never for a frame rate.
set -uo pipefail
demo=$1
source_dir=$2
# On standard error: a step whose own output is captured or thrown away
# still says why it failed.
fail() {
  {
    echo "FAIL: $*"
    echo "--- stdout"; cat "$work/out.txt" 2>/dev/null
    echo "--- stderr"; cat "$work/err.txt" 2>/dev/null
  } >&2
  exit 1
}
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill $pid 2>/dev/null; rm -rf "$work"' EXIT

[ -n "${DISPLAY:-}" ] || fail "needs a display (run under xvfb-run)"

# 1. Options.
"$demo" --help | grep -q '^  row R bar B.T M:SS.mmm paused|playing' || fail "--help lacks the status line format"
"$demo" --version >/dev/null || fail "--version: status $?"
out=$("$demo" --window 12x 2>&1); status=$?
[ $status -eq 2 ] || fail "bad --window value: status $status (want 2)"
[ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] || fail "bad option: expected one line, got: $out"
out=$(cd "$work" && "$demo" --edit 2>&1); status=$?
[ $status -ne 0 ] || fail "--edit without data/: status 0"
[ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] || fail "--edit without data/: expected one line, got: $out"
printf '%s\n' "$out" | grep -q 'data/' || fail "--edit without data/ does not name it: $out"
echo "ok: options"

# The plain run in a window of the size asked for; Escape still ends it.
(cd "$work" && exec "$demo" --window 640x360) >"$work/out.txt" 2>"$work/err.txt" &
pid=$!
window=
for _ in $(seq 1 1200); do
  window=$(xdotool search --name '^Hat Trick$' 2>/dev/null | head -1)
  [ -n "$window" ] && break
  kill -0 $pid 2>/dev/null || fail "demo --window exited before its window appeared"
  sleep 0.1
done
[ -n "$window" ] || fail "demo --window: no window titled Hat Trick"
xdotool getwindowgeometry "$window" | grep -q 'Geometry: 640x360' ||
  fail "demo --window 640x360 made $(xdotool getwindowgeometry "$window" | grep Geometry)"
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool keydown Escape; sleep 0.1; xdotool keyup Escape
wait $pid; status=$?
pid=
[ $status -eq 0 ] || fail "demo --window: status $status after Escape"
echo "ok: demo --window 640x360"

# The picture: the scrolling background and buildings, nothing else. Written
# the way editors save: a new file renamed over the old one.
cp -r "$source_dir/data" "$work/data"
source_text() { # fg_black value, then any extra lines
  printf 'marker 0 intro\nmarker 512 build\n\n[bgimage:type]\n0 1 step\n\n'
  printf '[fgimagetype]\n0 1 step\n\n[fade:fg_black]\n0 %s step\n%s\n' "$1" "${2:-}"
}
save() {
  "$@" >"$work/.edit.tmp" && mv "$work/.edit.tmp" "$work/edit.tracks"
}
save source_text 0

# A FIFO as the source at start: one line naming it, no hang (opening it
# would wait for a writer).
mkfifo "$work/fifo.tracks"
out=$(cd "$work" && timeout 60 "$demo" --edit --tracks fifo.tracks 2>&1); status=$?
[ $status -ne 0 ] && [ $status -ne 124 ] || fail "--edit on a FIFO source: status $status"
[ "$out" = "fifo.tracks: is a FIFO, not a regular file" ] || fail "--edit on a FIFO source said: $out"
echo "ok: a FIFO source is refused at start"

cd "$work"
"$demo" --edit --tracks edit.tracks --row 100 >"$work/out.txt" 2>"$work/err.txt" &
pid=$!

# Waits until stdout has more than $1 status lines whose note matches $2 (an
# extended regex); prints the last such line.
wait_line() {
  local count=$1 pattern=$2
  for _ in $(seq 1 3000); do
    local lines
    lines=$(grep -E "^row [0-9.]+ .*$pattern" "$work/out.txt")
    if [ "$(printf '%s' "$lines" | grep -c '^row')" -gt "$count" ]; then
      printf '%s\n' "$lines" | tail -1
      return 0
    fi
    kill -0 $pid 2>/dev/null || fail "the edit mode ended while waiting for '$pattern'"
    sleep 0.1
  done
  fail "no status line matching '$pattern'"
}
lines_so_far() { grep -cE "^row [0-9.]+ .*$1" "$work/out.txt"; }
# Presses a key and waits for its status line.
press() {
  local before
  before=$(lines_so_far "$2")
  xdotool key "$1"
  wait_line "$before" "$2" >/dev/null
}
shot() { import -window "$window" "ppm:$work/$1.ppm" || fail "no screenshot"; }
# The picture below the top band, where a standing error's line is drawn
# even with the HUD off; and that band alone.
shot_low() { import -window "$window" -crop 1280x620+0+100 "ppm:$work/$1.ppm" || fail "no screenshot"; }
shot_band() { import -window "$window" -crop 1280x60+0+0 "ppm:$work/$1.ppm" || fail "no screenshot"; }
mean() { identify -format '%[fx:mean]' "$work/$1.ppm"; }
alike() { cmp -s "$work/$1.ppm" "$work/$2.ppm"; }

wait_line 0 'playing edit edit.tracks' >/dev/null
window=$(xdotool search --name '^Hat Trick$' 2>/dev/null | head -1)
[ -n "$window" ] || fail "no window titled Hat Trick"
xdotool windowfocus --sync "$window" 2>/dev/null || true
press h 'hud off'

# 2. Playing moves the picture; paused holds it still. The scrolls run at a
# quarter and a tenth of their width a second: any two frames differ.
# A slow machine (a sanitizer build) may take seconds over a frame, so wait
# for a new one rather than for a fixed time.
shot playing1
moved=
for _ in $(seq 1 240); do
  sleep 0.5
  shot playing2
  alike playing1 playing2 || { moved=1; break; }
done
[ -n "$moved" ] || fail "screenshots over 30 s of playing are all alike"
press space 'paused$'
shot paused1
sleep 1
shot paused2
alike paused1 paused2 || fail "two screenshots while paused differ"
echo "ok: playing frames differ, paused frames are alike"

# The picture follows a resized window, letterboxed: 800x600 shows the
# 16:9 picture 450 rows high, between black bands 75 rows high.
xdotool windowsize "$window" 800 600
press h 'hud on'
press h 'hud off'
import -window "$window" -crop 800x60+0+0 "ppm:$work/band.ppm" || fail "no screenshot"
import -window "$window" -crop 100x300+700+150 "ppm:$work/right.ppm" || fail "no screenshot"
[ "$(awk -v m="$(mean band)" 'BEGIN { print (m < 0.002) }')" = 1 ] || fail "no black band above the picture after a resize"
[ "$(awk -v m="$(mean right)" 'BEGIN { print (m > 0.02) }')" = 1 ] || fail "the picture does not reach the resized window's right side"
xdotool windowsize "$window" 1280 720
press h 'hud on'
press h 'hud off'
echo "ok: the picture follows a resized window"

# 3. Four beats on: from a paused row between beats, the first lands on the
# next beat, and each one after on the beat after that.
start=$(tail -1 "$work/out.txt" | awk '{ print $2 }')
for i in 1 2 3 4; do press Right "beat on"; done
end=$(grep -E '^row .* beat on$' "$work/out.txt" | tail -1 | awk '{ print $2 }')
# The status lines print rows to two decimals; a seek lands at most a PCM
# frame (0.0005 rows) after the beat, so the end reads as the beat itself.
awk -v a="$start" -v b="$end" 'BEGIN {
    beat = (int((a + 0.001) / 8) + 4) * 8
    exit !(b == beat) }' ||
  fail "four presses of Right went from row $start to $end"
echo "ok: four presses of Right: row $start to $end"

# 4. fade:fg_black to 1: black, after exactly one reload.
shot before
[ "$(awk -v m="$(mean before)" 'BEGIN { print (m > 0.02) }')" = 1 ] || fail "the picture is black before the change"
reloads=$(lines_so_far 'reloaded edit.tracks')
save source_text 1
wait_line "$reloads" 'reloaded edit.tracks' >/dev/null
shot black
shot_low black_low
shot_band black_band
[ "$(awk -v m="$(mean black)" 'BEGIN { print (m < 0.002) }')" = 1 ] ||
  fail "fade:fg_black 1 left the picture at mean $(mean black)"
sleep 0.5
[ "$(lines_so_far 'reloaded edit.tracks')" -eq $((reloads + 1)) ] || fail "one save reloaded more than once"
echo "ok: a saved change turned the picture black, one reload"

# 5. A broken source: the black picture stays, FILE:LINE on stderr.
failures=$(lines_so_far 'reload failed: edit.tracks')
save source_text 0 '[fade:bg_white]
12 this-is-no-number step'
wait_line "$failures" 'reload failed: edit.tracks' >/dev/null
grep -qE '^edit\.tracks:[0-9]+: ' "$work/err.txt" || fail "no FILE:LINE error on stderr"
shot_low broken
alike black_low broken || fail "a broken source changed the picture"
# Its line stays on screen with the HUD off, over the black picture.
shot_band broken_band
[ "$(awk -v a="$(mean black_band)" -v b="$(mean broken_band)" 'BEGIN { print (a < 0.002 && b > a) }')" = 1 ] ||
  fail "the broken source's line is not on screen with the HUD off"
echo "ok: a broken source kept the picture and printed $(grep -E '^edit\.tracks:[0-9]+: ' "$work/err.txt" | head -1)"

# A FIFO saved over the source: a failed reload naming it, and the mode goes
# on (the next step's save reloads).
failures=$(lines_so_far 'reload failed: edit.tracks')
mkfifo "$work/.fifo.tmp" && mv "$work/.fifo.tmp" "$work/edit.tracks"
wait_line "$failures" 'reload failed: edit.tracks' >/dev/null
grep -qx 'edit.tracks: is a FIFO, not a regular file' "$work/err.txt" || fail "the FIFO source is not named on stderr"
press h 'hud on'
press h 'hud off'
echo "ok: a FIFO saved over the source is named and the mode runs on"

# 6. A half-written image: the old one stays and the file is named.
reloads=$(lines_so_far 'reloaded edit.tracks')
save source_text 0
wait_line "$reloads" 'reloaded edit.tracks' >/dev/null
head -c 100 "$source_dir/data/bygningerloop.png" >"$work/data/.cut.tmp" && mv "$work/data/.cut.tmp" "$work/data/bygningerloop.png"
wait_line 0 'reload failed: data/bygningerloop.png' >/dev/null
grep -q 'data/bygningerloop.png' "$work/err.txt" || fail "the broken image is not named on stderr"
cp "$source_dir/data/bygningerloop.png" "$work/data/bygningerloop.png"
wait_line 0 'reloaded data/bygningerloop.png' >/dev/null
echo "ok: a broken image kept the old one and was named"

# A missing image: one line on stderr, saying so and nothing else.
failures=$(lines_so_far 'reload failed: data/bygningerloop.png')
errors=$(wc -l <"$work/err.txt")
rm "$work/data/bygningerloop.png"
wait_line "$failures" 'reload failed: data/bygningerloop.png' >/dev/null
new_errors=$(tail -n +$((errors + 1)) "$work/err.txt" | grep 'bygningerloop')
[ "$(printf '%s\n' "$new_errors" | wc -l)" -eq 1 ] && printf '%s\n' "$new_errors" | grep -q 'no such file' ||
  fail "a missing image should give one line saying 'no such file', got: $new_errors"

# An image over the pixel budget (a 2 KB file claiming 4097x4096) is refused
# with the limit named, and the old one still draws.
failures=$(lines_so_far 'reload failed: data/bygningerloop.png')
reloads=$(lines_so_far 'reloaded data/bygningerloop.png')
cp "$source_dir/data/bygningerloop.png" "$work/data/bygningerloop.png"
wait_line "$reloads" 'reloaded data/bygningerloop.png' >/dev/null
shot_low image_before
convert -size 4097x4096 xc:black "png:$work/data/.huge.tmp" || fail "convert cannot make the oversized image"
mv "$work/data/.huge.tmp" "$work/data/bygningerloop.png"
wait_line "$failures" 'reload failed: data/bygningerloop.png' >/dev/null
grep -q 'data/bygningerloop.png: 4097x4096 pixels, more than the 16777216' "$work/err.txt" ||
  fail "the oversized image's line does not name the pixel budget"
shot_low image_after
alike image_before image_after || fail "a refused image changed the picture"
cp "$source_dir/data/bygningerloop.png" "$work/data/bygningerloop.png"
echo "ok: a missing image said 'no such file' once; one over the budget was refused and kept the old one"

# 7. A shader that does not build: its file and the compiler's line on
# stderr; the old one stays. Terminal escapes in a marker's name reach the
# status line as \xNN.
printf 'void main() {\n    gl_FragColor = vec4(1.0)\n}\n' >"$work/data/shaders/.noise.tmp"
cp "$work/data/shaders/noise.fs" "$work/noise.fs.good"
mv "$work/data/shaders/.noise.tmp" "$work/data/shaders/noise.fs"
wait_line 0 'reload failed: data/shaders/noise\.fs' >/dev/null
grep -qE '^Demo: cannot load shader data/shaders/noise\.fs:[0-9]+: error: ' "$work/err.txt" ||
  fail "the broken shader's FILE:LINE: error is not on stderr"
cp "$work/noise.fs.good" "$work/data/shaders/.noise.tmp" && mv "$work/data/shaders/.noise.tmp" "$work/data/shaders/noise.fs"
wait_line 0 'reloaded data/shaders/noise\.fs' >/dev/null
echo "ok: $(grep -E '^Demo: cannot load shader data/shaders/noise\.fs:' "$work/err.txt" | head -1)"
reloads=$(lines_so_far 'reloaded edit.tracks')
save source_text 0 "$(printf 'marker 600 esc\033[31mname\007')"
wait_line "$reloads" 'reloaded edit.tracks' >/dev/null
press Home 'start'
press Next 'marker build'
press Next 'marker esc'
grep -qF 'marker esc\x1b[31mname\x07' "$work/out.txt" || fail "the marker's name is not escaped in the status line"
echo "ok: a marker's escapes printed as \\xNN"

# 8. data/ deleted and made again: watched again, and said so.
back=$(lines_so_far 'watching data again')
reloads=$(lines_so_far 'reloaded data/vignette1.png')
rm -rf "$work/data"
cp -r "$source_dir/data" "$work/data"
wait_line "$back" 'watching data again' >/dev/null
# Its files count as changed: each is reloaded once it has settled.
wait_line "$reloads" 'reloaded data/vignette1.png' >/dev/null
reloads=$(lines_so_far 'reloaded data/vignette1.png')
cp "$source_dir/data/vignette1.png" "$work/data/.v.tmp" && mv "$work/data/.v.tmp" "$work/data/vignette1.png"
wait_line "$reloads" 'reloaded data/vignette1.png' >/dev/null
echo "ok: data/ deleted and made again was watched again"

# 9. Escape; standard output held only status lines (the font's and the
# shader compiler's lines went to standard error).
xdotool key Escape
wait $pid; status=$?
pid=
[ $status -eq 0 ] || fail "status $status after Escape"
echo "ok: Escape ended with 0"
others=$(grep -cvE '^row [0-9]+\.[0-9]{2} bar [0-9]+\.[0-9] [0-9]+:[0-9]{2}\.[0-9]{3} (paused|playing)( |$)' "$work/out.txt")
[ "$others" -eq 0 ] || fail "stdout holds $others lines that are not status lines"
LC_ALL=C grep -q $'[\x01-\x08\x0b-\x1f\x7f]' "$work/out.txt" && fail "a control byte reached stdout"
grep -q 'Font loaded successfully!' "$work/err.txt" || fail "the font's line is not on stderr"
echo "ok: stdout held only status lines"

# 10. The timeline, from a fresh start paused between beats.
: >"$work/out.txt"
: >"$work/err.txt"
"$demo" --edit --tracks edit.tracks --row 546.74 --paused >"$work/out.txt" 2>"$work/err.txt" &
pid=$!
line=$(wait_line 0 'paused edit edit.tracks')
[ "$(printf '%s' "$line" | awk '{ print $2 }')" = 546.74 ] || fail "--row 546.74 --paused started at: $line"
window=$(xdotool search --name '^Hat Trick$' 2>/dev/null | head -1)
[ -n "$window" ] || fail "no window titled Hat Trick"
xdotool windowfocus --sync "$window" 2>/dev/null || true
row_of() { printf '%s' "$1" | awk '{ print $2 }'; }
# Presses a key (or runs an xdotool command) and prints its status line.
act() {
  local before
  before=$(lines_so_far "$2")
  xdotool $1
  wait_line "$before" "$2"
}

[ "$(row_of "$(act 'key Right' 'beat on$')")" = 552.00 ] || fail "Right from 546.74 did not go to 552"
for i in 1 2 3; do act 'key alt+Right' 'row on$' >/dev/null; done
[ "$(row_of "$(tail -1 "$work/out.txt")")" = 555.00 ] || fail "three Alt+Right from 552 went to $(tail -1 "$work/out.txt")"
echo "ok: Right from 546.74 to 552, three Alt+Right to 555"

# The strip: 56 pixels at the bottom of the 1280x720 window; x 640 is row
# 1530.5, whose nearest beat is 1528.
xdotool mousemove --window "$window" 640 700
line=$(act 'click 1' 'click beat$')
[ "$(row_of "$line")" = 1528.00 ] || fail "a click at the strip's middle went to $line"
line=$(act 'keydown shift click 1 keyup shift' 'click row$')
[ "$(row_of "$line")" = 1530.50 ] || fail "a Shift+click at the strip's middle went to $line"
import -window "$window" -crop 1280x56+0+664 "ppm:$work/strip.ppm" || fail "no screenshot"
[ "$(awk -v m="$(mean strip)" 'BEGIN { print (m > 0.05) }')" = 1 ] || fail "the strip is not drawn (mean $(mean strip))"
echo "ok: click to the nearest beat (1528), Shift+click to the row (1530.50)"

# A drag scrubs; the release is where the pointer is: x 300 is row 717.42.
xdotool mousemove --window "$window" 100 700 mousedown 1
xdotool mousemove --window "$window" 200 700
sleep 0.2
xdotool mousemove --window "$window" 300 700
line=$(act 'mouseup 1' 'scrub$')
[ "$(row_of "$line")" = 717.42 ] || fail "a drag to x 300 ended at $line"
line=$(act 'click 4' 'beat on$')
[ "$(row_of "$line")" = 720.00 ] || fail "a wheel notch from 717.42 went to $line"
echo "ok: a drag scrubbed to row 717.42, a wheel notch went on to 720"

# Slow motion: rows against the mode's own clock, which both lines name.
act 'key space' 'playing$' >/dev/null
slow=$(act 'key less' 'speed 1/2 at [0-9.]+ s$')
sleep 3
back=$(act 'key greater' 'speed 1 at [0-9.]+ s$')
# "row R bar B.T M:SS.mmm playing speed 1/2 at T s": R second, T next to last.
rate=$(awk -v a="$slow" -v b="$back" 'BEGIN {
    n = split(a, x, " "); m = split(b, y, " ")
    print (y[2] - x[2]) / ((y[m - 1] - x[n - 1]) * 23.2) }')
awk -v r="$rate" 'BEGIN { exit !(r > 0.45 && r < 0.55) }' ||
  fail "at speed 1/2 the row ran at $rate of the clock: $slow / $back"
act 'key space' 'paused$' >/dev/null
echo "ok: at < the row ran at $rate of the clock's rate"

for size in half quarter whole; do act 'key p' "preview $size\$" >/dev/null; done
echo "ok: P cycles the preview: half, quarter, whole"

# Ctrl+drag from x 640 (row 1530.5, beat 1528) to x 644 (row 1540.07, beat
# 1544): the range; C captures it in the background.
xdotool keydown ctrl mousemove --window "$window" 640 700 mousedown 1
xdotool mousemove --window "$window" 644 700
line=$(act 'mouseup 1 keyup ctrl' 'range [0-9.]+ - [0-9.]+$')
printf '%s' "$line" | grep -q 'range 1528.00 - 1544.00$' || fail "a Ctrl+drag set: $line"
act 'key c' 'capturing captures/1528-1544.mp4$' >/dev/null
for _ in $(seq 1 3000); do
  grep -qE '(captured|capture failed)' "$work/out.txt" && break
  kill -0 $pid 2>/dev/null || fail "the edit mode ended during the capture"
  sleep 0.1
done
grep -q 'captured captures/1528-1544.mp4$' "$work/out.txt" || fail "the capture did not finish"
[ "$(ls -A "$work/captures")" = 1528-1544.mp4 ] || fail "captures/ holds: $(ls -A "$work/captures")"
probe() { ffprobe -v error -select_streams "$1" -show_entries stream=duration -of csv=p=0 "$work/captures/1528-1544.mp4"; }
video=$(probe v:0)
audio=$(probe a:0)
[ -n "$audio" ] || fail "the capture has no audio stream"
# 16 rows are 0.690 s: 42 frames at 60 a second.
awk -v v="$video" -v a="$audio" 'BEGIN { exit !(v > 0.66 && v < 0.72 && a > 0.6) }' ||
  fail "the capture lasts $video s (video), $audio s (audio); the range is 0.690 s"
echo "ok: C wrote captures/1528-1544.mp4: $video s of video with $audio s of audio"

xdotool key Escape
wait $pid; status=$?
pid=
[ $status -eq 0 ] || fail "status $status after Escape"
others=$(grep -cvE '^row [0-9]+\.[0-9]{2} bar [0-9]+\.[0-9] [0-9]+:[0-9]{2}\.[0-9]{3} (paused|playing)( |$)' "$work/out.txt")
[ "$others" -eq 0 ] || fail "stdout holds $others lines that are not status lines"
echo "ok: the timeline"
