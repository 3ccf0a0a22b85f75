#!/usr/bin/env bash
# Installs the Debian packages that the build, the demo or the tests need,
# only when some are missing; quiet when everything is there.
# usage: scripts/install-deps.sh demo|video|test|bench|web...
#     demo   build and play
#     video  build and render the demo to a video (no display needed)
#     test   build and run every test
#     bench  also what the benchmarks compare against
#     web    build the browser version (web.sh) and test it in Chromium
# Several sets may be named at once; none is test.
set -euo pipefail
usage() { sed -n '2,/^set -/p' "$0" | sed -e '$d' -e 's/^# \{0,1\}//'; }
# Every word is checked before anything is installed.
for set in "$@"; do
  case "$set" in
    -h|--help) usage; exit 0 ;;
  esac
done
for set in "$@"; do
  case "$set" in
    demo|video|test|bench|web) ;;
    -*) echo "install-deps.sh: unknown option $set (see --help)" >&2; exit 2 ;;
    *) echo "install-deps.sh: unknown set $set (demo, video, test, bench or web)" >&2; exit 2 ;;
  esac
done

build=(cmake g++ make pkg-config libglfw3-dev libepoxy-dev libglu1-mesa-dev libstb-dev
       libtinyxml-dev libmpg123-dev libopenal-dev libfreetype-dev libgl1-mesa-dri xvfb xauth)
# Node runs the web server's test (web_serve); man-db checks the manual page.
test=(clang parallel libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev xdotool sox
      libsox-fmt-mp3 lame ffmpeg fonts-dejavu-core clang-format dpkg-dev imagemagick nodejs
      man-db)
# The mesh benchmark's reference importer and its LightWave test files (20 MB),
# needed by no test.
bench=(libassimp-dev assimp-testmodels)
# Emscripten (with Node and Debian's acorn for its optimiser), the tools to
# fetch and unpack source packages for libmpg123 and TinyXML, and the browser
# the page is tested in, driven by playwright-core from npm.
web=(emscripten nodejs node-acorn dpkg-dev xz-utils bzip2 chromium)

wanted=()
for set in "${@:-test}"; do
  case "$set" in
    demo) wanted+=("${build[@]}") ;;
    video) wanted+=("${build[@]}" ffmpeg parallel) ;;
    test) wanted+=("${build[@]}" "${test[@]}") ;;
    bench) wanted+=("${build[@]}" "${test[@]}" "${bench[@]}") ;;
    web)
      wanted+=("${build[@]}" "${web[@]}")
      # Some Node packagings bring npm inside nodejs and conflict with Debian's.
      command -v npm >/dev/null || wanted+=(npm)
      ;;
  esac
done

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive

# web.sh fetches source packages: apt needs the source lines of the archive
# the machine already uses.
sources=/etc/apt/sources.list.d/tzm-deb-src.sources
if [[ " $* " == *" web "* ]] && [ ! -f "$sources" ] &&
  ! grep -rqs '^deb-src\|^Types:.*deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  echo "Adding Debian's source lines ($sources)"
  printf '%s\n' 'Types: deb-src' 'URIs: http://deb.debian.org/debian' 'Suites: bookworm' \
    'Components: main' 'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg' |
    "${sudo[@]}" tee "$sources" >/dev/null
  "${sudo[@]}" apt-get update -q
fi

missing=()
for package in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
