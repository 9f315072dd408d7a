#!/usr/bin/env bash
# Builds the standalone program and starts it. Without a display it runs under a virtual X server.
# Arguments are passed to the program (which ignores them).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

"$root/scripts/setup.sh"

build="$root/build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target Tessellon_Standalone

program="$build/source/Tessellon_artefacts/RelWithDebInfo/Standalone/Tessellon"

if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1920x1080x24" "$program" "$@"
fi
exec "$program" "$@"
