#!/usr/bin/env bash
# The generated beat keys of tracks/demo.tracks equal a fresh run of beatkeys
# on the score; a tampered block is caught and rewritten back; a broken score
# is refused with one line naming it, and so is a FIFO.
#   beatkeys.sh BEATKEYS SCORE TRACKS
set -euo pipefail
beatkeys=$1 score=$2 tracks=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$beatkeys" --check "$score" "$tracks" ||
  fail "tracks/demo.tracks is stale: run build/tools/beatkeys music/score.txt tracks/demo.tracks"

# A key changed by hand inside the block: --check fails, a rewrite restores it.
cp "$tracks" "$work/t.tracks"
sed -i '/^\[fade:bg_white\]/{n;s/^0 .*/0       0.5     step/}' "$work/t.tracks"
cmp -s "$tracks" "$work/t.tracks" && fail "the tampering did not change the file"
"$beatkeys" --check "$score" "$work/t.tracks" 2>/dev/null && fail "--check passed a tampered block"
"$beatkeys" "$score" "$work/t.tracks"
cmp "$tracks" "$work/t.tracks" || fail "the rewrite did not restore the block"
[ ! -e "$work/t.tracks.new" ] || fail "the rewrite left its temporary file"

# Outside the block nothing is touched, and a file without the block is refused.
grep -v '^# >>> generated' "$tracks" >"$work/none.tracks"
if "$beatkeys" "$score" "$work/none.tracks" 2>"$work/err"; then fail "accepted a file with no block"; fi
grep -q "none.tracks" "$work/err" || fail "the refusal does not name the file"

# A broken score: one line naming the file and line, exit 1, nothing written.
printf 'pattern p 32\n  hits kick 0 x...\nend\n' >"$work/bad.txt"
cp "$tracks" "$work/t2.tracks"
if "$beatkeys" "$work/bad.txt" "$work/t2.tracks" 2>"$work/err"; then fail "accepted a zero step"; fi
grep -q "bad.txt:2:" "$work/err" || fail "the refusal does not name the line: $(cat "$work/err")"
cmp -s "$tracks" "$work/t2.tracks" || fail "a refused score changed the tracks"
# A FIFO as the score or the tracks: refused at once, one line naming it.
mkfifo "$work/fifo"
for args in "--print $work/fifo" "$score $work/fifo"; do
  status=0
  # shellcheck disable=SC2086
  out=$(timeout 20 "$beatkeys" $args 2>&1) || status=$?
  [ $status -eq 1 ] && [ "$out" = "beatkeys: $work/fifo: is a FIFO, not a regular file" ] ||
    fail "beatkeys $args: status $status: $out"
done
echo "beatkeys: ok"
