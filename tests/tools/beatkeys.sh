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
# Hostile scores (the parser's own test has the full table): one line naming
# the file and line, status 1, the tracks untouched; the sanitizer build runs
# this too.
while IFS='|' read -r what text line; do
  printf '%b' "$text" >"$work/hostile.txt"
  status=0
  "$beatkeys" "$work/hostile.txt" "$work/t2.tracks" 2>"$work/err" || status=$?
  [ $status -eq 1 ] || fail "$what: status $status: $(cat "$work/err")"
  [ "$(wc -l <"$work/err")" -eq 1 ] || fail "$what: not one line: $(cat "$work/err")"
  grep -q "^beatkeys: $work/hostile.txt:$line: " "$work/err" || fail "$what: $(cat "$work/err")"
  cmp -s "$tracks" "$work/t2.tracks" || fail "$what: the tracks changed"
done <<'CASES'
a pattern that plays itself|pattern A 4\n  0 kick - 1\n  play 0 A\nend\n|3
rows past int|pattern A 4\n  0 kick - 1\nend\nplay 1000000 A times=1000000\n|4
nested repeats|pattern a 1\n0 k - 1\nend\npattern b 999999\nplay 0 a times=999999\nend\nplay 0 b times=1000000\n|7
CASES

# --help and -h print the usage and change nothing; an unknown option is one
# line naming it, status 2.
for help in --help -h; do
  out=$("$beatkeys" "$help" "$score" "$work/t2.tracks") || fail "$help: status $?"
  [[ "$out" == usage:* ]] || fail "$help printed: $out"
done
cmp -s "$tracks" "$work/t2.tracks" || fail "--help changed the tracks"
status=0
"$beatkeys" --bogus "$score" "$work/t2.tracks" 2>"$work/err" || status=$?
[ $status -eq 2 ] && [ "$(cat "$work/err")" = "beatkeys: unknown option --bogus (see --help)" ] ||
  fail "an unknown option: status $status: $(cat "$work/err")"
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
