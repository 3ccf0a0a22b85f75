#!/usr/bin/env bash
# The demo in a browser.
#   ./web.sh                  installs what is missing and builds build-web/:
#                             index.html, demo.js, demo.wasm and demo.data (the
#                             run folder's data/ and track files, preloaded)
#   ./web.sh serve [--port N] serves build-web/ on 127.0.0.1 (port 8080)
# usage: ./web.sh [serve [--port N]]
set -euo pipefail
# Before anything is installed or built.
for arg in "$@"; do
  case $arg in
    -h|--help) sed -n '2,/^set -/p' "$0" | sed -e '$d' -e 's/^# \{0,1\}//'; exit 0 ;;
  esac
done
case ${1:-} in
  ''|serve) ;;
  -*) echo "web.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
  *) echo "web.sh: unexpected argument $1 (see --help)" >&2; exit 2 ;;
esac
cd "$(dirname "$0")"
root=$PWD
out=$root/build-web

if [ "${1:-}" = serve ]; then
  shift
  port=8080
  while [ $# -gt 0 ]; do
    case "$1" in
      --port)
        [[ "${2:-}" =~ ^[0-9]+$ ]] || { echo "web.sh: --port needs a number" >&2; exit 2; }
        port=$2; shift 2 ;;
      *) echo "web.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
    esac
  done
  if [ ! -f "$out/index.html" ]; then
    echo "web.sh: $out/index.html is missing: run ./web.sh first" >&2
    exit 1
  fi
  exec node web/serve.js --root "$out" --port "$port"
fi
[ $# -eq 0 ] || { echo "usage: $0 [serve [--port N]]" >&2; exit 2; }

scripts/install-deps.sh web
jobs=$(nproc)

# The run folder (compiled tracks and data/) comes from the native build, whose
# track compiler is a desktop program.
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$jobs" --target compile_tracks stage_data >/dev/null
mkdir -p "$out"
rm -rf "$out/stage.new"
mkdir -p "$out/stage.new"
cp -r build/demo/data "$out/stage.new/"
cp build/demo/sync_*.track "$out/stage.new/"
rm -rf "$out/stage"
mv "$out/stage.new" "$out/stage"

# TinyXML and libmpg123 are compiled for the browser from Debian's source
# packages (install-deps.sh web enables the source lines).
third=$out/third_party
mkdir -p "$third"
fetch_source() { # package, folder glob
  local package=$1
  if ! compgen -G "$third/$2" >/dev/null; then
    # The upstream tarball is all we build; a missing signature file on the
    # mirror fails apt-get source after the tarball has arrived, so only the
    # tarball's presence counts.
    (cd "$third" && apt-get source --download-only -q "$package" >/dev/null 2>&1) || true
    local tarball
    tarball=$(compgen -G "$third/${package}_*.orig.tar.*" | head -n1 || true)
    if [ -z "$tarball" ]; then
      echo "web.sh: could not fetch the source package $package (apt-get source)" >&2
      exit 1
    fi
    tar -xf "$tarball" -C "$third"
  fi
}
fetch_source mpg123 'mpg123-*/src/libmpg123/libmpg123.c'
fetch_source tinyxml 'tinyxml/tinyxml.cpp'
mpg123_dir=$(dirname "$(dirname "$(dirname "$(compgen -G "$third/mpg123-*/src/libmpg123/libmpg123.c" | head -n1)")")")

# Emscripten's optimiser runs on Node and needs Debian's acorn.
export NODE_PATH=/usr/share/nodejs
# Debian ships Emscripten's system libraries prebuilt in its cache. When that
# folder cannot be written (not root), a copy in the user's cache is used.
if [ ! -w /usr/share/emscripten/cache ]; then
  export EM_CACHE=${XDG_CACHE_HOME:-$HOME/.cache}/tzm-emscripten
  if [ ! -f "$EM_CACHE/sysroot_install.stamp" ]; then
    mkdir -p "$EM_CACHE"
    cp -r /usr/share/emscripten/cache/. "$EM_CACHE/"
  fi
fi

emcmake cmake -S . -B "$out/cmake" -DCMAKE_BUILD_TYPE=Release \
  -DTZM_WEB_STAGE="$out/stage" -DTZM_WEB_OUT="$out" \
  -DTZM_TINYXML_SOURCE="$third/tinyxml" -DTZM_MPG123_SOURCE="$mpg123_dir" >/dev/null
cmake --build "$out/cmake" -j"$jobs" --target demo-web
echo "Built $out/index.html; ./web.sh serve shows it."
