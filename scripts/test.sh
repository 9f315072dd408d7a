#!/usr/bin/env bash
# Builds Tessellon and runs every test. Usage: scripts/test.sh [--sanitize address|thread]
# Exits non-zero when the build or any test fails.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

sanitize=""
if [ "${1:-}" = "--sanitize" ]; then
    sanitize="${2:?address or thread}"
fi

"$root/scripts/setup.sh"

build="$root/build"
[ -n "$sanitize" ] && build="$root/build-$sanitize"
jobs="$(nproc)"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSELLON_SANITIZE="$sanitize" >/dev/null
cmake --build "$build" -j "$jobs"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/tsan.supp}"

# The host stress test runs a short form in the plain build (10 cycles, about 10 s) and longer ones under
# the sanitizers, each of two to three minutes: a cycle takes about 2 s under the address sanitizer and
# 7 s under the thread sanitizer.
case "$sanitize" in
    address) export TESSELLON_HOST_STRESS_CYCLES="${TESSELLON_HOST_STRESS_CYCLES:-60}" ;;
    thread) export TESSELLON_HOST_STRESS_CYCLES="${TESSELLON_HOST_STRESS_CYCLES:-24}" ;;
esac

cd "$build"
ctest --output-on-failure -j "$jobs"
