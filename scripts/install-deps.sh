#!/usr/bin/env bash
# Installs the Debian packages that the build, the demo or the tests need,
# only when some are missing; quiet when everything is there.
#   scripts/install-deps.sh demo|video|test|bench
#     demo   build and play
#     video  build and render the demo to a video (no display needed)
#     test   build and run every test
#     bench  also what the benchmarks compare against
set -euo pipefail

build=(cmake g++ make pkg-config libglfw3-dev libepoxy-dev libglu1-mesa-dev libstb-dev
       libtinyxml-dev libmpg123-dev libopenal-dev libgl1-mesa-dri xvfb xauth)
test=(clang parallel libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev xdotool sox
      libsox-fmt-mp3 lame ffmpeg fonts-dejavu-core clang-format dpkg-dev imagemagick)
# The mesh benchmark's reference importer and its LightWave test files (20 MB),
# needed by no test.
bench=(libassimp-dev assimp-testmodels)

case "${1:-test}" in
  demo) wanted=("${build[@]}") ;;
  video) wanted=("${build[@]}" ffmpeg parallel) ;;
  test) wanted=("${build[@]}" "${test[@]}") ;;
  bench) wanted=("${build[@]}" "${test[@]}" "${bench[@]}") ;;
  *) echo "usage: $0 demo|video|test|bench" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
