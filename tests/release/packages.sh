#!/usr/bin/env bash
# The release packages, end to end, under the virtual X server that test.sh
# starts:
#   1. cpack makes the .deb and the .tar.gz from the build folder;
#   2. the .deb's Depends names GLFW, OpenAL and mpg123;
#   3. the player from the .deb (unpacked with dpkg -x) and from the unpacked
#      archive each play from an unrelated working directory, in a 320x180
#      window, find their data, and end with status 0 on Escape.
#   packages.sh BUILD_DIR
set -uo pipefail
build=$1
fail() { echo "FAIL: $*"; exit 1; }
[ -n "${DISPLAY:-}" ] || fail "needs a display (run under xvfb-run)"
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill $pid 2>/dev/null; rm -rf "$work"' EXIT

# 1. Packages, into a folder of our own so that runs never meet.
cpack --config "$build/CPackConfig.cmake" -G "DEB;TGZ" -B "$work/pkg" >"$work/cpack.txt" 2>&1 ||
  { cat "$work/cpack.txt"; fail "cpack failed"; }
deb=$(ls "$work"/pkg/*.deb 2>/dev/null | head -1)
tgz=$(ls "$work"/pkg/*.tar.gz 2>/dev/null | head -1)
[ -f "$deb" ] || fail "no .deb made"
[ -f "$tgz" ] || fail "no .tar.gz made"
echo "ok: made $(basename "$deb") and $(basename "$tgz")"

# 2. Depends.
depends=$(dpkg-deb -f "$deb" Depends)
for library in libglfw3 libopenal1 libmpg123-0; do
  printf '%s\n' "$depends" | grep -q "\b$library\b" || fail "Depends lacks $library: $depends"
done
echo "ok: Depends: $depends"

# 3. Plays from elsewhere, then Escape.
plays() { # what player
  local what=$1 player=$2 window= status
  mkdir -p "$work/elsewhere-$what"
  cd "$work/elsewhere-$what" || fail "cannot enter $work/elsewhere-$what"
  "$player" --window 320x180 >"$work/$what.txt" 2>&1 &
  pid=$!
  for _ in $(seq 1 300); do
    window=$(xdotool search --onlyvisible --name '^Hat Trick$' 2>/dev/null | head -1)
    [ -n "$window" ] && break
    kill -0 $pid 2>/dev/null || { cat "$work/$what.txt"; fail "$what: exited before its window appeared"; }
    sleep 0.1
  done
  [ -n "$window" ] || fail "$what: no window titled Hat Trick"
  sleep 4
  kill -0 $pid 2>/dev/null || { cat "$work/$what.txt"; fail "$what: ended on its own"; }
  # Found its data: the opening frames are not black.
  import -window "$window" "$work/$what.png" 2>/dev/null || fail "$what: cannot take a screenshot"
  size=$(identify -format '%wx%h' "$work/$what.png")
  [ "$size" = "320x180" ] || fail "$what: window is $size, want 320x180"
  mean=$(convert "$work/$what.png" -colorspace Gray -format '%[fx:mean]' info:)
  awk -v m="$mean" 'BEGIN { exit !(m > 0.01) }' || fail "$what: the picture is black (mean $mean)"
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  xdotool keydown Escape; sleep 0.1; xdotool keyup Escape
  wait $pid; status=$?
  pid=
  [ $status -eq 0 ] || { cat "$work/$what.txt"; fail "$what: status $status after Escape"; }
  # Nothing but, on a machine without a sound card, the note that it plays
  # in silence.
  if grep -qv '^Audio: ' "$work/$what.txt"; then
    cat "$work/$what.txt"; fail "$what: printed something"
  fi
  echo "ok: $what played from $PWD (mean grey $mean) and ended with 0 on Escape"
}

dpkg -x "$deb" "$work/root" || fail "dpkg -x failed"
plays deb "$work/root/usr/bin/hat-trick"

mkdir -p "$work/unpacked"
tar -xzf "$tgz" -C "$work/unpacked" || fail "cannot unpack $tgz"
top=$(ls "$work/unpacked")
[ -f "$work/unpacked/$top/hat-trick.txt" ] || fail "the archive has no hat-trick.txt at its top"
plays archive "$work/unpacked/$top/bin/hat-trick"
