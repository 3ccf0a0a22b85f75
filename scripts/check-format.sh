#!/usr/bin/env bash
# Checks that every C++ source of ours is formatted as .clang-format says.
# Lists the files that are not and exits 1; `scripts/check-format.sh --fix`
# rewrites them in place.
# usage: scripts/check-format.sh [--fix]
set -euo pipefail
usage() { sed -n '2,/^set -/p' "$0" | sed -e '$d' -e 's/^# \{0,1\}//'; }
case ${1:-} in
  ''|--fix) ;;
  -h|--help) usage; exit 0 ;;
  -*) echo "check-format.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
  *) echo "check-format.sh: unexpected argument $1 (see --help)" >&2; exit 2 ;;
esac
[ $# -le 1 ] || { echo "check-format.sh: unexpected argument $2 (see --help)" >&2; exit 2; }
cd "$(dirname "$0")/.."

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
else
  mapfile -t files < <(find demo engine platform sync tests tools -name '*.cpp' -o -name '*.h' | sort)
fi

if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi

bad=()
for file in "${files[@]}"; do
  if ! clang-format "$file" | cmp -s - "$file"; then
    bad+=("$file")
  fi
done
if [ ${#bad[@]} -gt 0 ]; then
  echo "check-format: ${#bad[@]} file(s) differ from .clang-format (run scripts/check-format.sh --fix):" >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
echo "check-format: ${#files[@]} files formatted"
