#!/usr/bin/env bash
# Checks the formatting, builds the browser version (web.sh, build-web/), then
# builds everything and runs every test twice: a normal build in build/ (with
# the browser tests), then AddressSanitizer + UndefinedBehaviorSanitizer (with
# the fuzz targets) in build/asan/. Tests that need a display or sound run
# under a virtual X server and OpenAL's null output.
# usage: ./test.sh
set -euo pipefail
usage() { sed -n '2,/^set -/p' "$0" | sed -e '$d' -e 's/^# \{0,1\}//'; }
# Before anything is installed or built.
case ${1:-} in
  -h|--help) usage; exit 0 ;;
  -*) echo "test.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
esac
[ $# -eq 0 ] || { echo "test.sh: unexpected argument $1 (see --help)" >&2; exit 2; }
cd "$(dirname "$0")"
root=$PWD

scripts/install-deps.sh test web

jobs=$(nproc)
export ALSOFT_DRIVERS=null
# Mesa, X and OpenAL keep allocations until exit; only our own leaks count.
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# Every test runs once: a test that fails has found a fault, in the code or
# in the test, and is mended at its cause rather than run again.
run_tests() {
  xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp -noreset" \
    ctest --test-dir "$1" --output-on-failure -j"$jobs" --timeout 900
}

status=0
scripts/check-format.sh || status=1

# The browser build first, so that the normal build's tests include its page.
./web.sh || status=1
(cd web && npm ci --no-audit --no-fund --loglevel=error) || status=1

scripts/build.sh
run_tests build || status=1

scripts/build.sh --sanitize
run_tests build/asan || status=1

exit $status
