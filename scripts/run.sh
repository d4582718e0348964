#!/usr/bin/env bash
# Installs what is missing, builds, and opens the tavrin window.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
# Only what a user runs: the window and the command line (not the tests and benchmarks).
TAVRIN_BUILD_TARGETS="tavrin tavrin-cli" "$root/scripts/build.sh"
exec "${TAVRIN_BUILD_DIR:-$root/build}/tavrin"
