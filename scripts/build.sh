#!/usr/bin/env bash
# Configures and builds tavrin into ./build (or $TAVRIN_BUILD_DIR).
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
cmake --build "$build" --parallel "$(nproc)"
