#!/usr/bin/env bash
# Every program in the build's tools folder, the demo, and every script a user
# runs answers --help and -h with its usage (status 0) and an unknown option
# with one line naming it (status 2), and none of the three does any work:
# the working folder, HOME and the repository's files stay as they were.
#   help_table.sh TOOLS_DIR DEMO REPOSITORY
set -uo pipefail
# Absolute: each program runs from a scratch folder.
tools_dir=$(cd "$1" && pwd)
demo=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
repo=$(cd "$3" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/cwd" "$work/home"

programs=()
while IFS= read -r program; do
  programs+=("$program")
done < <(find "$tools_dir" -maxdepth 2 -path '*/CMakeFiles' -prune -o -type f -perm -u+x -print | sort)
[ ${#programs[@]} -ge 10 ] || { echo "FAIL: only ${#programs[@]} programs in $tools_dir"; exit 1; }
programs+=("$demo")
for script in "$repo"/scripts/*.sh "$repo"/{demo,test,edit,web}.sh; do
  programs+=("$script")
done

repo_state() {
  if git -C "$repo" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git -C "$repo" status --porcelain --untracked-files=all
  fi
}
before=$(repo_state)

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
for program in "${programs[@]}"; do
  name=${program#"$repo"/}
  for option in --help -h --bogus-option; do
    # A program that starts real work instead is stopped here and named.
    (cd "$work/cwd" && HOME=$work/home timeout -k 5 60 "$program" "$option" \
      </dev/null >"$work/out.txt" 2>"$work/err.txt")
    status=$?
    if [ "$option" = --bogus-option ]; then
      lines=$(wc -l <"$work/err.txt")
      if [ $status -ne 2 ]; then
        fail "$name $option: status $status, not 2: $(head -n 1 "$work/err.txt")"
      elif [ "$lines" -ne 1 ] || ! grep -q -e '--bogus-option' "$work/err.txt"; then
        fail "$name $option: $lines lines on stderr, not one naming the option: $(head -n 2 "$work/err.txt")"
      elif [ -s "$work/out.txt" ]; then
        fail "$name $option: wrote to stdout: $(head -n 1 "$work/out.txt")"
      fi
    else
      if [ $status -ne 0 ]; then
        fail "$name $option: status $status, not 0: $(head -n 1 "$work/err.txt")"
      elif ! grep -qi 'usage' "$work/out.txt"; then
        fail "$name $option: no usage on stdout: $(head -n 1 "$work/out.txt")"
      fi
    fi
    left=$(ls -A "$work/cwd" "$work/home" | grep -v -e '^$' -e ':$')
    if [ -n "$left" ]; then
      fail "$name $option: left $(echo $left) in its working folder or HOME"
      rm -rf "${work:?}/cwd" "${work:?}/home"
      mkdir "$work/cwd" "$work/home"
    fi
    after=$(repo_state)
    if [ "$after" != "$before" ]; then
      fail "$name $option: changed the repository: $(diff <(echo "$before") <(echo "$after") | grep '^[<>]' | head -n 3 | tr '\n' ' ')"
      before=$after
    fi
  done
  echo "checked: $name"
done
[ $failures -eq 0 ] || { echo "$failures failures"; exit 1; }
echo "ok: ${#programs[@]} programs and scripts: --help, -h and an unknown option"
