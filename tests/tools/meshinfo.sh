#!/usr/bin/env bash
# meshinfo on a real mesh and on files it must refuse: the figures of the
# mesh, one line each, the refusal line and a non-zero exit status.
#   meshinfo.sh MESHINFO FIXTURE_DIR
set -uo pipefail
meshinfo=$1
fixtures=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() { echo "meshinfo test: $*" >&2; exit 1; }

"$meshinfo" "$fixtures/cube.lwo" >out.txt 2>err.txt || fail "cube.lwo: exit status $?"
for line in "vertices: 10" "polygons: 12" "triangles: 12" "surfaces: 2" \
            "surface 0 name: Body" "surface 0 color: 0.8 0.6 0.2 1" "surface 1 texture: -1" \
            "clips: 1" "clip 0 index: 1" "clip 0 texture: -1" \
            "bounds min: -1 -1 -1" "bounds max: 1 1 1"; do
  grep -qx "$line" out.txt || fail "missing line '$line' in: $(cat out.txt)"
done

# Another form type and a missing file: refused, the good file still printed.
printf 'FORM\0\0\0\4LWOB' >old.lwo
"$meshinfo" old.lwo "$fixtures/cube.lwo" missing.lwo >out.txt 2>err.txt
status=$?
[ "$status" -ne 0 ] || fail "exit status 0 with refused files"
grep -qx "meshinfo: old.lwo: is in the older LWOB object format; only LWO2 is read" err.txt || fail "no refusal for old.lwo: $(cat err.txt)"
grep -qx "meshinfo: missing.lwo: cannot open: No such file or directory" err.txt || fail "no refusal for missing.lwo"
grep -qx "vertices: 10" out.txt || fail "the readable file was not printed"

# Each refusal names the file and what it is instead of LWO2; a FIFO is
# refused at once instead of blocking the open.
printf 'FORM\0\0\0\4LWO3' >new.lwo
printf 'FORM\0\0\0\4AIFF' >sound.lwo
printf 'FORM\0\0\0\4LW' >short.lwo
mkdir folder.lwo
mkfifo fifo.lwo
while IFS='|' read -r file line; do
  timeout 20 "$meshinfo" "$file" >out.txt 2>err.txt
  status=$?
  [ "$status" -eq 1 ] || fail "$file: exit status $status"
  [ "$(cat err.txt)" = "meshinfo: $file: $line" ] || fail "$file: '$(cat err.txt)'"
done <<'EOF_CASES'
new.lwo|is in the newer LWO3 object format; only LWO2 is read
sound.lwo|is a FORM of type 'AIFF', not LWO2
short.lwo|is too short for an LWO2 file (10 bytes)
folder.lwo|is a folder, not a regular file
fifo.lwo|is a FIFO, not a regular file
EOF_CASES

"$meshinfo" >/dev/null 2>&1 && fail "no arguments accepted"
"$meshinfo" --help | grep -q "^usage: meshinfo FILE" || fail "--help prints no usage"
exit 0
