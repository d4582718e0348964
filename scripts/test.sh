#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. Window tests get a real
# display from Xvfb. The last line is CTest's summary.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TAVRIN_BUILD_DIR:-$root/build}
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
cd "$build"
exec xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" \
  ctest --output-on-failure --parallel "$(nproc)" --timeout 600 "$@"
