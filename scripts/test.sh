#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. Window tests get a real
# display from Xvfb. With TAVRIN_WINDOWS=1 the tests cross-built for Windows run
# under Wine afterwards. The last line is CTest's summary.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TAVRIN_BUILD_DIR:-$root/build}
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
display=(xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96")
(cd "$build" && "${display[@]}" ctest --output-on-failure --parallel "$(nproc)" --timeout 600 "$@")
# The same tests cross-built for Windows and run under Wine: TAVRIN_WINDOWS=1.
# (Not yet part of every run: several suites still expect POSIX programs and paths.)
if [ "${TAVRIN_WINDOWS:-}" = "1" ]; then
  "${display[@]}" "$root/scripts/windows/test.sh"
fi
