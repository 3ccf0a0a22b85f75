#!/usr/bin/env bash
# The release packages, end to end, under the virtual X server that test.sh
# starts:
#   1. cpack makes the .deb and the .tar.gz from the build folder;
#   2. the .deb's Depends names GLFW, OpenAL and mpg123;
#   3. the .deb holds the manual page (section 6, gzip -9n) and the icon at
#      every size from 16 to 256;
#   4. the player from the .deb (unpacked with dpkg -x) and from the unpacked
#      archive each names itself hat-trick in --help, --version and its error
#      lines, answers --edit with one line pointing to ./edit.sh (status 2),
#      plays from an unrelated working directory in a 320x180 window titled
#      Hat Trick, finds its data, and ends with status 0 on Escape.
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

# 3. Manual page and icons.
dpkg -x "$deb" "$work/root" || fail "dpkg -x failed"
manual=$work/root/usr/share/man/man6/hat-trick.6.gz
[ -f "$manual" ] || fail "no manual page usr/share/man/man6/hat-trick.6.gz in the .deb"
# -n: no name or time stamp in the header (byte 3 is the flags, 4-7 the time).
[ "$(od -An -tx1 -j3 -N5 "$manual" | tr -d ' ')" = 0000000000 ] ||
  fail "the manual page carries a name or time stamp: not gzip -9n"
zcat "$manual" | grep -q '^\.TH HAT-TRICK 6 ' || fail "the manual page is not hat-trick(6)"
man_out=$(man --warnings -l "$manual" 2>&1 >/dev/null)
[ -z "$man_out" ] || fail "man warns about the manual page: $man_out"
for size in 16 22 24 32 48 64 128 256; do
  icon=$work/root/usr/share/icons/hicolor/${size}x$size/apps/hat-trick.png
  [ -f "$icon" ] || fail "no ${size}x$size icon in the .deb"
  [ "$(identify -format '%wx%h' "$icon")" = "${size}x$size" ] || fail "$icon is not ${size}x$size"
done
echo "ok: manual page hat-trick(6) and icons from 16 to 256"

# 4. Names itself, then plays from elsewhere, then Escape.
names_itself() { # what player
  local what=$1 player=$2 status out
  "$player" --help >"$work/help.txt" 2>&1; status=$?
  [ $status -eq 0 ] || fail "$what --help: status $status"
  head -n 1 "$work/help.txt" | grep -q '^usage: hat-trick ' ||
    fail "$what --help does not name hat-trick: $(head -n 1 "$work/help.txt")"
  ! grep -q -e '--edit' -e 'usage: demo' "$work/help.txt" || fail "$what --help offers the edit mode"
  "$player" --version | grep -q '^hat-trick [0-9]' || fail "$what --version does not name hat-trick"
  "$player" --edit >"$work/out.txt" 2>"$work/err.txt"; status=$?
  [ $status -eq 2 ] || fail "$what --edit: status $status, not 2"
  [ ! -s "$work/out.txt" ] || fail "$what --edit wrote to stdout"
  [ "$(wc -l <"$work/err.txt")" -eq 1 ] && grep -q '^hat-trick: .*source checkout.*\./edit\.sh' "$work/err.txt" ||
    fail "$what --edit: want one line naming ./edit.sh, got: $(cat "$work/err.txt")"
  # Statuses 2 and 255: the output is taken first, as pipefail would fail the grep.
  out=$("$player" --bogus 2>&1)
  [ "$out" = "hat-trick: unknown option '--bogus' (see hat-trick --help)" ] ||
    fail "$what --bogus does not name hat-trick: $out"
  out=$(DISPLAY= "$player" --window 320x180 2>&1)
  printf '%s\n' "$out" | grep -q '^hat-trick: cannot open a window: ' ||
    fail "$what without a display does not name hat-trick: $out"
  echo "ok: $what names itself hat-trick; --edit: $(cat "$work/err.txt")"
}

# Plays from elsewhere, then Escape.
plays() { # what player
  local what=$1 player=$2 window= status
  mkdir -p "$work/elsewhere-$what"
  cd "$work/elsewhere-$what" || fail "cannot enter $work/elsewhere-$what"
  "$player" --window 320x180 >"$work/$what.txt" 2>&1 &
  pid=$!
  for _ in $(seq 1 1200); do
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

names_itself deb "$work/root/usr/bin/hat-trick"
plays deb "$work/root/usr/bin/hat-trick"

mkdir -p "$work/unpacked"
tar -xzf "$tgz" -C "$work/unpacked" || fail "cannot unpack $tgz"
top=$(ls "$work/unpacked")
[ -f "$work/unpacked/$top/hat-trick.txt" ] || fail "the archive has no hat-trick.txt at its top"
names_itself archive "$work/unpacked/$top/bin/hat-trick"
plays archive "$work/unpacked/$top/bin/hat-trick"
