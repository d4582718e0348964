#!/usr/bin/env bash
# Configures and builds tavrin into ./build (or $TAVRIN_BUILD_DIR): everything, or only
# the targets named in TAVRIN_BUILD_TARGETS (blank-separated). Extra arguments go to
# CMake when the folder is first configured.
set -euo pipefail
TAVRIN_ROOT=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/lib/common.sh
. "$TAVRIN_ROOT/scripts/lib/common.sh"
build=${TAVRIN_BUILD_DIR:-$TAVRIN_ROOT/build}
tavrin_configure "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRIN_WERROR="$(tavrin_werror)" "$@"
targets=()
for t in ${TAVRIN_BUILD_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$build" --parallel "$(nproc)" "${targets[@]}"
