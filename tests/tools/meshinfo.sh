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
grep -qx "meshinfo: cannot read old.lwo" err.txt || fail "no refusal for old.lwo: $(cat err.txt)"
grep -qx "meshinfo: cannot read missing.lwo" err.txt || fail "no refusal for missing.lwo"
grep -qx "vertices: 10" out.txt || fail "the readable file was not printed"

"$meshinfo" >/dev/null 2>&1 && fail "no arguments accepted"
"$meshinfo" --help | grep -q "^usage: meshinfo FILE" || fail "--help prints no usage"
exit 0
