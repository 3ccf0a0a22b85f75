#!/usr/bin/env bash
# The demo in a browser.
#   ./web.sh                  installs what is missing and builds build-web/:
#                             index.html, page.js, still.jpg, demo.js,
#                             demo.wasm and demo.data (the run folder's data/
#                             and track files, preloaded), and nothing else
#   ./web.sh serve [--port N] serves build-web/ on 127.0.0.1 (port 8080)
# The build's intermediates (Emscripten's CMake tree, the staged run folder,
# the fetched library sources) stay in build/web/, out of the deployed folder.
set -euo pipefail
cd "$(dirname "$0")"
root=$PWD
out=$root/build-web
work=$root/build/web

usage() {
  cat <<'USAGE'
usage: ./web.sh                  build the demo for browsers into build-web/
       ./web.sh serve [--port N] serve build-web/ on http://127.0.0.1:N/ (8080)
       ./web.sh [serve] --help   show this and do nothing
build-web/ holds only the files a site needs: index.html, page.js, still.jpg,
demo.js, demo.wasm and demo.data; copy them to any static web server.
USAGE
}

if [ "${1:-}" = serve ]; then
  shift
  port=8080
  while [ $# -gt 0 ]; do
    case "$1" in
      -h | --help) usage; exit 0 ;;
      --port)
        [[ "${2:-}" =~ ^[0-9]+$ ]] || { echo "web.sh: --port needs a number" >&2; exit 2; }
        port=$2; shift 2 ;;
      *) echo "web.sh: unknown option $1 (see ./web.sh --help)" >&2; exit 2 ;;
    esac
  done
  if [ ! -f "$out/index.html" ]; then
    echo "web.sh: $out/index.html is missing: run ./web.sh first" >&2
    exit 1
  fi
  exec node web/serve.js --root "$out" --port "$port"
fi
case "${1:-}" in
  "") ;;
  -h | --help) usage; exit 0 ;;
  *) echo "web.sh: unknown option $1 (see ./web.sh --help)" >&2; exit 2 ;;
esac

scripts/install-deps.sh web
jobs=$(nproc)

# The run folder (compiled tracks and data/) comes from the native build, whose
# track compiler is a desktop program.
scripts/build.sh compile_tracks stage_data >/dev/null
mkdir -p "$work"
rm -rf "$work/stage.new"
mkdir -p "$work/stage.new"
cp -r build/demo/data "$work/stage.new/"
cp build/demo/sync_*.track "$work/stage.new/"
rm -rf "$work/stage"
mv "$work/stage.new" "$work/stage"

# TinyXML and libmpg123 are compiled for the browser from Debian's source
# packages (install-deps.sh web enables the source lines).
third=$work/third_party
# Earlier builds kept their intermediates inside build-web/, where a deploy
# would publish them (CMakeCache.txt, compile_commands.json, the sources).
if [ -d "$out/third_party" ] && [ ! -e "$third" ]; then mv "$out/third_party" "$third"; fi
rm -rf "$out/cmake" "$out/stage" "$out/third_party"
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

emcmake cmake -S . -B "$work/cmake" -DCMAKE_BUILD_TYPE=Release \
  -DTZM_WEB_STAGE="$work/stage" -DTZM_WEB_OUT="$work/site" \
  -DTZM_TINYXML_SOURCE="$third/tinyxml" -DTZM_MPG123_SOURCE="$mpg123_dir" >/dev/null
cmake --build "$work/cmake" -j"$jobs" --target demo-web

# The site's files, the same list the server hands out, each copied under a
# temporary name and renamed, so that a failed copy leaves no half-written
# file under its final name.
mkdir -p "$out"
files=$(node web/serve.js --files)
for name in $files; do
  cp "$work/site/$name" "$out/.$name.new"
  mv -f "$out/.$name.new" "$out/$name"
done
echo "Built $out/index.html; ./web.sh serve shows it."
