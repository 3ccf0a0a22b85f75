#!/usr/bin/env bash
# Configures build/ the one way every script builds it, then builds the given
# targets (everything when none is given). Every script that builds calls
# this, so the CMake cache one leaves behind is the one the next expects:
#   build/       Release (assertions on), warnings as errors, the tests
#                configured (when GoogleTest is installed) but built only
#                when asked for, e.g. by test.sh's whole build
#   build/asan/  with --sanitize: Debug with clang, AddressSanitizer and
#                UndefinedBehaviorSanitizer, and the fuzz targets
# usage: scripts/build.sh [--sanitize] [TARGET...]
# for example scripts/build.sh demo demo-render
set -euo pipefail
usage() { sed -n '2,/^set -/p' "$0" | sed -e '$d' -e 's/^# \{0,1\}//'; }
sanitize=0
targets=()
while [ $# -gt 0 ]; do
  case $1 in
    -h|--help) usage; exit 0 ;;
    --sanitize) sanitize=1 ;;
    -*) echo "build.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
    *) targets+=("$1") ;;
  esac
  shift
done
cd "$(dirname "$0")/.."

# Every option is given every time, so that nothing a cache kept from an
# earlier configuration decides the build. One set for all: switching flags
# between scripts (tests and -Werror for test.sh, neither for demo.sh)
# recompiled every object at each switch, and a plain cmake call kept
# whichever flags came last. -Werror is safe for a viewer too: the code is
# kept warning-free on the compiler install-deps.sh installs.
if [ "$sanitize" = 1 ]; then
  dir=build/asan
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Debug -DTZM_WERROR=ON -DTZM_TESTS=ON \
    -DTZM_SANITIZE=ON -DTZM_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
else
  dir=build
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DTZM_WERROR=ON -DTZM_TESTS=ON \
    -DTZM_SANITIZE=OFF -DTZM_FUZZ=OFF >/dev/null
fi
if [ ${#targets[@]} -gt 0 ]; then
  cmake --build "$dir" -j"$(nproc)" --target "${targets[@]}"
else
  cmake --build "$dir" -j"$(nproc)"
fi
