#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test:
#  1. the native tests with the system's FFmpeg (window tests get a real display from Xvfb);
#  2. each parser's fuzz target for a few seconds from its seed corpus (scripts/fuzz.sh);
#  3. the tests that run FFmpeg's programs (CTest label "ffmpeg") again with FFmpeg 9
#     first on the search path (built once from Debian's source by scripts/ffmpeg/build.sh);
#  4. the native tests under AddressSanitizer and UndefinedBehaviorSanitizer
#     (scripts/sanitize.sh address);
#  5. the same tests cross-built for Windows and run under Wine with FFmpeg 9 for Windows
#     (scripts/windows/test.sh);
#  6. the packages, built and checked (tests/package/run.sh).
# TAVRIN_SKIP_SANITIZE=1 and TAVRIN_SKIP_WINDOWS=1 leave parts 4 and 5 out of a quick
# local run; CI (CI=true) always runs them. Extra arguments go to the native CTest runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TAVRIN_BUILD_DIR:-$root/build}
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
display=(xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96")
ctest_args=(--output-on-failure --parallel "$(nproc)" --timeout 600)
ffmpeg_says() { "$1" -version 2>/dev/null | sed -n 1p; }
system_ffmpeg=$(command -v ffmpeg)

echo "test: native tests with $(ffmpeg_says "$(command -v ffmpeg)") ($(command -v ffmpeg))"
(cd "$build" && "${display[@]}" ctest "${ctest_args[@]}" "$@")

# Every parser's fuzz target, briefly, from its seed corpus (scripts/fuzz.sh runs them longer).
start=$(date +%s)
"$root/scripts/fuzz.sh" "${TAVRIN_FUZZ_SECONDS:-3}"
echo "test: the fuzz targets (their build and a short run each) took $(( $(date +%s) - start )) s"

start=$(date +%s)
ffmpeg9=$("$root/scripts/ffmpeg/build.sh")
echo "test: the FFmpeg tests again with $(ffmpeg_says "$ffmpeg9/ffmpeg") ($ffmpeg9)"
# Fixtures of their own, made by that FFmpeg; the footage of many kinds
# (tests/support/coded.cpp) and the export's noise by the system's FFmpeg, which has
# the encoders and sources they need (MPEG-2, HEVC, FLAC, anoisesrc) that this build
# leaves out.
(cd "$build" && PATH="$ffmpeg9:$PATH" TAVRIN_TEST_FIXTURES="$build/fixtures-ffmpeg9" \
  TAVRIN_FIXTURE_FFMPEG="$system_ffmpeg" \
  "${display[@]}" ctest -L ffmpeg "${ctest_args[@]}" "$@")
echo "test: FFmpeg 9 (its build when not cached, and the run) took $(( $(date +%s) - start )) s"

# Every native test under AddressSanitizer and UndefinedBehaviorSanitizer (built with
# Clang). The threaded parts under ThreadSanitizer (`scripts/sanitize.sh thread`, 7 more
# minutes) are left to that script: with them the whole command came to some 75 of CI's
# 90 minutes.
if [ "${CI:-}" != "true" ] && [ "${TAVRIN_SKIP_SANITIZE:-}" = "1" ]; then
  echo "test: the sanitizer run was skipped (TAVRIN_SKIP_SANITIZE=1)"
else
  start=$(date +%s)
  "$root/scripts/sanitize.sh" address
  echo "test: the sanitizer run (its build and the tests) took $(( $(date +%s) - start )) s"
fi

if [ "${CI:-}" != "true" ] && [ "${TAVRIN_SKIP_WINDOWS:-}" = "1" ]; then
  echo "test: the Windows cross-build and its Wine run were skipped (TAVRIN_SKIP_WINDOWS=1)"
  "$root/tests/package/run.sh"  # the .deb alone
  exit 0
fi
start=$(date +%s)
"${display[@]}" "$root/scripts/windows/test.sh"
echo "test: the Windows part took $(( $(date +%s) - start )) s"
# The packages, built from the two builds and checked (the installer under Wine).
"${display[@]}" "$root/tests/package/run.sh"
