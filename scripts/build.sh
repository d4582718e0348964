#!/usr/bin/env bash
# Configures and builds tavrin into ./build (or $TAVRIN_BUILD_DIR): everything, or only
# the targets named in TAVRIN_BUILD_TARGETS (blank-separated).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TAVRIN_BUILD_DIR:-$root/build}
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRIN_WERROR=$werror "$@" >/dev/null
else
  cmake -S "$root" -B "$build" -DTAVRIN_WERROR=$werror "$@" >/dev/null
fi
targets=()
for t in ${TAVRIN_BUILD_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$build" --parallel "$(nproc)" "${targets[@]}"
