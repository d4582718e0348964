#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. Window tests get a real
# display from Xvfb. Then the tests cross-built for Windows run under Wine.
# The last line is CTest's summary.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TAVRIN_BUILD_DIR:-$root/build}
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
display=(xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96")
(cd "$build" && "${display[@]}" ctest --output-on-failure --parallel "$(nproc)" --timeout 600 "$@")
# The same tests cross-built for Windows and run under Wine. TAVRIN_SKIP_WINDOWS=1
# skips this for a quick local run; CI never skips it.
if [ "${TAVRIN_SKIP_WINDOWS:-}" = "1" ] && [ "${CI:-}" != "true" ]; then
  echo "Windows tests skipped (TAVRIN_SKIP_WINDOWS=1)."
else
  "${display[@]}" "$root/scripts/windows/test.sh"
fi
