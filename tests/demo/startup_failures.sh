#!/usr/bin/env bash
# Start-up failures of the staged demo and of demo-render, on copies of the
# run folder with one thing broken, under the virtual X server that test.sh
# starts. Each must end with our line last, the right status and nothing
# after it (no OpenAL or Mesa line, no leak report in a sanitizer build):
#   1. a noise shader that does not compile, is empty or is a folder: named,
#      status 1;
#   2. a mesh's clip image missing: named once, status 1;
#   3. the run folder: the working folder only when it holds data/ and a
#      track file, else the executable's folder; no track file at all is said
#      in one line (a FIFO named like a track is none, and is not opened);
#      an empty data/ names the music's full path.
#   startup_failures.sh RUN_FOLDER DEMO_RENDER
set -uo pipefail
run_folder=$1
demo_render=$2
fail() { echo "FAIL: $*"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
[ -n "${DISPLAY:-}" ] || fail "needs a display (run under xvfb-run)"

# A fresh copy of the run folder (the executable, data/ and the tracks).
copy() {
  rm -rf "$work/run"
  mkdir -p "$work/run"
  cp -r "$run_folder/." "$work/run/"
}

# Runs "$@" from $work/cwd (made if missing); out holds stdout and stderr.
run() {
  mkdir -p "$work/cwd"
  out=$(cd "$work/cwd" && "$@" 2>&1); status=$?
}

# The last line is ours and matches pattern; status is want.
expect_last() {
  local what=$1 want=$2 pattern=$3
  [ "$status" -eq "$want" ] || fail "$what: status $status (want $want): $out"
  printf '%s\n' "$out" | tail -1 | grep -qx -- "$pattern" ||
    fail "$what: last line is not '$pattern': $out"
}

# --- 1. shaders ---
for broken in syntax empty folder; do
  copy
  shader="$work/run/data/shaders/noise.fs"
  case $broken in
    syntax) printf 'void main() { gl_FragColor = vec4(1.0) }\n' >"$shader" ;;
    empty)  : >"$shader" ;;
    folder) rm "$shader"; mkdir "$shader" ;;
  esac
  run "$work/run/demo"
  expect_last "demo, $broken shader" 1 'Demo: cannot load shader .*noise\.fs.*'
  run "$demo_render" --dir "$work/run" --rows 100 --out "$work/cwd/frames"
  expect_last "demo-render, $broken shader" 1 'Demo: cannot load shader .*noise\.fs.*'
  echo "ok: $broken shader stops both with status 1"
done

# --- 2. mesh textures ---
copy
rm "$work/run/data/meshes/letters.png" "$work/run/data/meshes/grid.png"
for program in demo demo-render; do
  if [ $program = demo ]; then
    run "$work/run/demo"
  else
    run "$demo_render" --dir "$work/run" --rows 100 --out "$work/cwd/frames"
  fi
  [ "$status" -eq 1 ] || fail "$program, missing mesh images: status $status (want 1): $out"
  [ "$(printf '%s\n' "$out" | grep -cx 'Demo: cannot load image data/meshes/letters.png: no such file')" -eq 1 ] ||
    fail "$program: letters.png not named exactly once: $out"
  printf '%s\n' "$out" | grep -qx 'Demo: cannot load image data/meshes/grid.png: no such file' ||
    fail "$program: grid.png not named: $out"
  [ "$(printf '%s\n' "$out" | wc -l)" -eq 2 ] || fail "$program: expected two lines: $out"
done
echo "ok: missing mesh images named, status 1"

# --- 3. which folder ---
# A working folder with data/ but no track file (the repository root, say) is
# passed over for the executable's folder: the asset missing there is named.
copy
rm "$work/run/data/kovlogo.png"
rm -rf "$work/cwd"; mkdir -p "$work/cwd/data"
run "$work/run/demo"
expect_last "data/ without tracks" 1 'Demo: cannot load image data/kovlogo.png: no such file'
echo "ok: a working folder without tracks is passed over"

# With a track file, the working folder is taken, and its empty data/ is
# named by the music's line, full path at its end.
cp "$work/run/sync_tunnel:move.track" "$work/cwd/"
run "$work/run/demo"
expect_last "empty data/ with a track" 255 "FMOD error! (5) .* $work/cwd/data/brenlo.mp3"
[ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] || fail "expected one line: $out"
echo "ok: empty data/: $out"

# No track file anywhere: one line says so before the run goes on. A FIFO
# named like a track is no track file, and is never opened (it would block).
rm -rf "$work/cwd"
rm -f "$work/run"/sync_*.track
mkfifo "$work/run/sync_tunnel:move.track"
run timeout 60 "$work/run/demo"
[ "$(printf '%s\n' "$out" | grep -cx "Demo: no track files (sync_\*.track) in $work/run: every track is 0")" -eq 1 ] ||
  fail "no line about the missing track files: $out"
expect_last "no tracks" 1 'Demo: cannot load image data/kovlogo.png: no such file'
echo "ok: no track files said in one line"
