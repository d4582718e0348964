#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: first the native tests (window
# tests get a real display from Xvfb), then the same tests cross-built for Windows and
# run under Wine (scripts/windows/test.sh). TAVRIN_SKIP_WINDOWS=1 leaves the Windows
# part out of a quick local run; CI (CI=true) always runs it. Extra arguments go to
# the native CTest run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TAVRIN_BUILD_DIR:-$root/build}
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
display=(xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96")
(cd "$build" && "${display[@]}" ctest --output-on-failure --parallel "$(nproc)" --timeout 600 "$@")

if [ "${CI:-}" != "true" ] && [ "${TAVRIN_SKIP_WINDOWS:-}" = "1" ]; then
  echo "test: the Windows cross-build and its Wine run were skipped (TAVRIN_SKIP_WINDOWS=1)"
  exit 0
fi
start=$(date +%s)
"${display[@]}" "$root/scripts/windows/test.sh"
echo "test: the Windows part took $(( $(date +%s) - start )) s"
