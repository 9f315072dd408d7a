#!/usr/bin/env bash
# Builds the screenshot program and renders the widget gallery, each scene at scale 1 and 2.
# Usage: scripts/screenshots.sh [output folder] [scene name ...]   (default folder: build/gallery)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build"
out="${1:-$build/gallery}"
[ $# -gt 0 ] && shift

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j "${JOBS:-6}" --target tessellon_screenshots

program="$build/screenshots/tessellon_screenshots"
"$program" "$out" "$@"
