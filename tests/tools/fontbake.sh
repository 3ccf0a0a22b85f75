#!/usr/bin/env bash
# Damaged fonts through fontbake: each one is refused with one line naming the
# file and status 1, with nothing written and no crash (the sanitizer build
# runs this too). Then --help and -h.
#   fontbake.sh FONTBAKE FONT.ttf
set -uo pipefail
fontbake=$1 ttf=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# poke FILE OFFSET HEX...: overwrites bytes in place.
poke() {
  local file=$1 at=$2
  shift 2
  for byte in "$@"; do
    printf "\\x$byte" | dd of="$file" bs=1 seek="$at" conv=notrunc status=none
    at=$((at + 1))
  done
}
# The file offset of table TAG's entry in the font's table directory.
entry() {
  local i n
  n=$(od -An -tu2 --endian=big -j4 -N2 "$ttf")
  for ((i = 0; i < n; i++)); do
    if [ "$(dd if="$ttf" bs=1 skip=$((12 + i * 16)) count=4 status=none)" = "$1" ]; then
      echo $((12 + i * 16))
      return
    fi
  done
  fail "$ttf has no table $1"
}
glyf=$(entry glyf) cmap=$(entry cmap)
[ -n "$glyf" ] && [ -n "$cmap" ] || exit 1

# Each case: a name and the commands that make $f from a copy of the font.
cases=(
  "zero-length|: >\"\$f\""
  "not a font|echo 'a text file' >\"\$f\""
  "cut inside the table directory|head -c 100 \"$ttf\" >\"\$f\""
  "cut inside the tables|head -c 300000 \"$ttf\" >\"\$f\""
  "a directory of 65535 tables|poke \"\$f\" 4 ff ff"
  "a table offset past the end|poke \"\$f\" $((glyf + 8)) ff ff ff 00"
  "a table length past the end|poke \"\$f\" $((cmap + 12)) 7f ff ff ff"
  # Tables moved within the file by one byte of their offsets: these crashed
  # the stb_truetype baker.
  "cmap and glyf moved|poke \"\$f\" $((cmap + 10)) c2; poke \"\$f\" $((glyf + 11)) d4"
  "glyf moved back|poke \"\$f\" $((glyf + 10)) 55"
)
for c in "${cases[@]}"; do
  what=${c%%|*}
  f="$work/damaged.ttf"
  cp "$ttf" "$f"
  eval "${c#*|}"
  out=$("$fontbake" "$f" "$work/out.fnt" "$work/out.png" 2>"$work/err")
  status=$?
  [ $status -eq 1 ] || fail "$what: status $status: $(cat "$work/err")"
  [ -z "$out" ] || fail "$what: wrote to standard output: $out"
  [ "$(wc -l <"$work/err")" -eq 1 ] && grep -q "^fontbake: $f: " "$work/err" ||
    fail "$what: not one line naming the file: $(cat "$work/err")"
  [ -z "$(find "$work" -name 'out.*')" ] || fail "$what: left $(ls "$work"/out.*)"
  echo "ok: $what: $(cat "$work/err")"
done

# --help and -h: the usage on standard output, status 0, nothing written.
for help in --help -h; do
  out=$("$fontbake" "$help" "$ttf" "$work/out.fnt" "$work/out.png") || fail "$help: status $?"
  [[ "$out" == usage:* ]] || fail "$help printed: $out"
  [ -z "$(find "$work" -name 'out.*')" ] || fail "$help wrote a font"
done
out=$("$fontbake" --bogus "$ttf" "$work/out.fnt" "$work/out.png" 2>&1)
status=$?
[ $status -eq 2 ] && [ "$out" = "fontbake: unknown option --bogus (see --help)" ] ||
  fail "an unknown option: status $status: $out"
echo "fontbake: ok"
