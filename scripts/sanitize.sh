#!/usr/bin/env bash
# The tests under the sanitizers, built with Clang:
#   scripts/sanitize.sh address   every native test under AddressSanitizer and
#                                 UndefinedBehaviorSanitizer (./build-asan)
#   scripts/sanitize.sh thread    the threaded parts under ThreadSanitizer (./build-tsan):
#                                 the event queue and the pump with its workers, the still
#                                 queue and the stills cache, child processes and their
#                                 groups, the render and its cancel, the measuring and
#                                 looking workers
#   scripts/sanitize.sh           both
# A sanitizer's finding ends the test that met it, which fails. Window tests get a real
# display from Xvfb. Extra arguments go to CTest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
TAVRIN_ROOT=$root
# shellcheck source=scripts/lib/common.sh
. "$root/scripts/lib/common.sh"
which=${1:-all}
[ $# -gt 0 ] && shift
"$root/scripts/install-deps.sh"

# The suites the thread run covers.
THREADED='^(StillQueue|ThumbCache|FootageStills|ChildGroup|ProcessChild|Process|Render|RenderTempFolder|GuiPump|GuiRender|GuiFootage|GuiLoudness|GuiShotCheck|GuiPauses|LoudnessStore|ShotCheck)\.'

display=(xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96")
# Configures and builds `build` with the sanitizers `$2`.
build_with() {
  local build=$1 sanitizers=$2
  tavrin_configure_sanitized "$build" "$sanitizers"
  cmake --build "$build" --parallel "$(nproc)"
}

supp="$root/scripts/sanitize"
# Findings stop the program with a report; leaks count, but not those of the libraries we
# call and do not own (Tcl/Tk, fontconfig, X), listed in lsan.supp.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$supp/tsan.supp"
ctest_args=(--output-on-failure --parallel "$(nproc)" --timeout 900)
# The media the tests make, shared with the native build's tests: made once.
export TAVRIN_TEST_FIXTURES=${TAVRIN_TEST_FIXTURES:-$root/build/fixtures}

if [ "$which" = all ] || [ "$which" = address ]; then
  start=$(date +%s)
  build_with "${TAVRIN_ASAN_BUILD_DIR:-$root/build-asan}" "address,undefined"
  echo "sanitize: every native test under AddressSanitizer and UndefinedBehaviorSanitizer"
  (cd "${TAVRIN_ASAN_BUILD_DIR:-$root/build-asan}" && "${display[@]}" ctest "${ctest_args[@]}" "$@")
  echo "sanitize: the address run took $(( $(date +%s) - start )) s"
fi
if [ "$which" = all ] || [ "$which" = thread ]; then
  start=$(date +%s)
  build_with "${TAVRIN_TSAN_BUILD_DIR:-$root/build-tsan}" "thread"
  echo "sanitize: the threaded parts under ThreadSanitizer"
  (cd "${TAVRIN_TSAN_BUILD_DIR:-$root/build-tsan}" && "${display[@]}" ctest -R "$THREADED" "${ctest_args[@]}" "$@")
  echo "sanitize: the thread run took $(( $(date +%s) - start )) s"
fi
