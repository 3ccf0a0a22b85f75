#!/usr/bin/env bash
# Installs the Debian packages that the build, the demo or the tests need,
# only when some are missing; quiet when everything is there.
#   scripts/install-deps.sh demo|test
set -euo pipefail

build=(cmake g++ make pkg-config libglfw3-dev libepoxy-dev libglu1-mesa-dev libstb-dev
       libtinyxml-dev libmpg123-dev libopenal-dev libgl1-mesa-dri xvfb xauth)
test=(clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev xdotool sox
      libsox-fmt-mp3 lame ffmpeg fonts-dejavu-core
      # mesh benchmark: the reference importer and its LightWave test files
      libassimp-dev assimp-testmodels)

case "${1:-test}" in
  demo) wanted=("${build[@]}") ;;
  test) wanted=("${build[@]}" "${test[@]}") ;;
  *) echo "usage: $0 demo|test" >&2; exit 2 ;;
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
