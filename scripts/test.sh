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
# It ends with a table of each part's time and the total, also when a part fails.
# TAVRIN_SKIP_SANITIZE=1 and TAVRIN_SKIP_WINDOWS=1 leave parts 4 and 5 out of a quick
# local run; CI (CI=true) always runs them. Extra arguments go to the native CTest runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
TAVRIN_ROOT=$root
# shellcheck source=scripts/lib/common.sh
. "$root/scripts/lib/common.sh"
build=${TAVRIN_BUILD_DIR:-$root/build}

# Each part adds its line (scripts/lib/common.sh); the table is printed however the
# command ends.
TAVRIN_TIMES=$(mktemp)
export TAVRIN_TIMES
began=$(date +%s)
current=""
part() {  # part LABEL: the part that runs now, for the table when it fails
  current=$1
  part_start=$(date +%s)
}
done_part() {
  tavrin_part_done "$current" "$part_start"
  current=""
}
early=()  # the process groups of the builds started early (below)
print_times() {
  local status=$?
  local group
  for group in "${early[@]}"; do kill -- "-$group" 2>/dev/null || true; done
  [ -n "$current" ] && printf '%s (failed)\t%s\n' "$current" "$(( $(date +%s) - part_start ))" >>"$TAVRIN_TIMES"
  echo
  echo "test: the parts' times (${CCACHE_DIR:+compiler cache $CCACHE_DIR, }$(nproc) processors):"
  awk -F'\t' '{ printf "  %-36s %6d s  %5.1f min\n", $1, $2, $2 / 60 }' "$TAVRIN_TIMES"
  local total=$(( $(date +%s) - began ))
  printf '  %-36s %6d s  %5.1f min\n' "total" "$total" "$(awk -v t="$total" 'BEGIN { print t / 60 }')"
  rm -f "$TAVRIN_TIMES"
  exit $status
}
trap print_times EXIT

part "install"
"$root/scripts/install-deps.sh"
# On a machine where FFmpeg 9 or the Windows dependencies (Tcl/Tk, FFmpeg for Windows)
# are not built yet, they start building now, at a low priority, so that they use what
# the native build and tests leave of the processors (their configure steps and the
# waits of the window tests). Each is a process group of its own, ended with the command;
# the parts that need them wait on the builds' own locks, and a build that failed here
# runs again there, and fails there with its log.
windows=true
[ "${CI:-}" != "true" ] && [ "${TAVRIN_SKIP_WINDOWS:-}" = "1" ] && windows=false
if $windows; then
  "$root/scripts/install-deps.sh" --windows
fi
start_early() {
  setsid nice -n 10 "$@" </dev/null >/dev/null 2>&1 &
  early+=($!)
}
start_early "$root/scripts/ffmpeg/build.sh"
if $windows; then
  start_early bash -c '"$1/scripts/windows/build-tcltk.sh" && "$1/scripts/windows/build-ffmpeg.sh"' _ "$root"
fi
done_part
part "build"
"$root/scripts/build.sh"
done_part
display=(xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96")
ctest_args=(--output-on-failure --parallel "$(nproc)" --timeout 600)
ffmpeg_says() { "$1" -version 2>/dev/null | sed -n 1p; }
system_ffmpeg=$(command -v ffmpeg)

part "native tests"
echo "test: native tests with $(ffmpeg_says "$(command -v ffmpeg)") ($(command -v ffmpeg))"
(cd "$build" && "${display[@]}" ctest "${ctest_args[@]}" "$@")
done_part

# Every parser's fuzz target, briefly, from its seed corpus (scripts/fuzz.sh runs them longer).
part "fuzz (build and run)"
"$root/scripts/fuzz.sh" "${TAVRIN_FUZZ_SECONDS:-3}"
done_part

part "FFmpeg 9 build"
ffmpeg9=$("$root/scripts/ffmpeg/build.sh")
done_part
part "FFmpeg 9 tests"
echo "test: the FFmpeg tests again with $(ffmpeg_says "$ffmpeg9/ffmpeg") ($ffmpeg9)"
# Fixtures of their own, made by that FFmpeg; the footage of many kinds
# (tests/support/coded.cpp) and the export's noise by the system's FFmpeg, which has
# the encoders and sources they need (MPEG-2, HEVC, FLAC, anoisesrc) that this build
# leaves out.
(cd "$build" && PATH="$ffmpeg9:$PATH" TAVRIN_TEST_FIXTURES="$build/fixtures-ffmpeg9" \
  TAVRIN_FIXTURE_FFMPEG="$system_ffmpeg" \
  "${display[@]}" ctest -L ffmpeg "${ctest_args[@]}" "$@")
done_part

# Every native test under AddressSanitizer and UndefinedBehaviorSanitizer (built with
# Clang). The threaded parts under ThreadSanitizer (`scripts/sanitize.sh thread`, 7 more
# minutes) are left to that script: with them the whole command came to some 75 of CI's
# 90 minutes.
if [ "${CI:-}" != "true" ] && [ "${TAVRIN_SKIP_SANITIZE:-}" = "1" ]; then
  echo "test: the sanitizer run was skipped (TAVRIN_SKIP_SANITIZE=1)"
else
  part "AddressSanitizer (build and tests)"
  "$root/scripts/sanitize.sh" address
  done_part
fi

if ! $windows; then
  echo "test: the Windows cross-build and its Wine run were skipped (TAVRIN_SKIP_WINDOWS=1)"
  part "packages (.deb)"
  "$root/tests/package/run.sh"  # the .deb alone
  done_part
  exit 0
fi
# scripts/windows/test.sh adds its own parts: the Windows deps, build and Wine tests.
part "Windows"
"${display[@]}" "$root/scripts/windows/test.sh"
current=""
# The packages, built from the two builds and checked (the installer under Wine).
part "packages"
"${display[@]}" "$root/tests/package/run.sh"
done_part
