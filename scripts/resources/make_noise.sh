#!/usr/bin/env bash
# Builds the noise generator against the system's libFLAC and writes resources/noise/NOISE01..15.flac.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
tool="$(mktemp -d)/make_noise"
trap 'rm -rf "$(dirname "$tool")"' EXIT
g++ -std=c++20 -O2 -o "$tool" "$root/scripts/resources/make_noise.cpp" $(pkg-config --cflags --libs flac)
mkdir -p "$root/resources/noise"
"$tool" "$root/resources/noise"
