#!/usr/bin/env bash
# Builds the parsers' fuzz targets (fuzz/, with Clang's libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) in the AddressSanitizer build, ./build-asan (or
# $TAVRIN_ASAN_BUILD_DIR; scripts/sanitize.sh runs its tests), and runs each
# for SECONDS (default 10), starting from its seed corpus in fuzz/corpus/<target>/. New
# inputs the fuzzer finds go to a working corpus in the build folder, never into the
# repository. Prints how many inputs each target ran. Exits non-zero when any target
# fails a check or crashes, and prints each reproducer: the saved input, its bytes, and
# the command that runs it again. TAVRIN_FUZZ_TARGETS (blank-separated names such as
# "cut_file probe_report") limits the run to those targets; TAVRIN_FUZZ_FLAGS adds
# libFuzzer options (such as -runs=1000000, to stop after that many inputs).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
TAVRIN_ROOT=$root
# shellcheck source=scripts/lib/common.sh
. "$root/scripts/lib/common.sh"
seconds=${1:-10}
build=${TAVRIN_ASAN_BUILD_DIR:-$root/build-asan}
"$root/scripts/install-deps.sh"

tavrin_configure_sanitized "$build" "address,undefined"
cmake --build "$build" --parallel "$(nproc)" --target fuzz_targets

targets=${TAVRIN_FUZZ_TARGETS:-}
if [ -z "$targets" ]; then
  for source in "$root"/fuzz/*.cpp; do targets+=" $(basename "$source" .cpp)"; done
fi

# Leaks are findings too; a sanitizer's report ends the run.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:symbolize=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
failed=()
for target in $targets; do
  program="$build/fuzz_$target"
  seeds="$root/fuzz/corpus/$target"
  work="$build/corpus/$target"
  findings="$build/findings/$target"
  rm -rf "$findings"
  mkdir -p "$work" "$findings"
  log="$build/findings/$target.log"
  # Its dictionary (fuzz/dict/<target>.dict: the words its reader looks for), with JSON's
  # tokens for the readers of JSON.
  dict=()
  if [ -f "$root/fuzz/dict/$target.dict" ]; then
    case $target in
      cut_file | probe_report | settings) cat "$root/fuzz/dict/json.dict" "$root/fuzz/dict/$target.dict" ;;
      *) cat "$root/fuzz/dict/$target.dict" ;;
    esac >"$build/findings/$target.dict"
    dict=(-dict="$build/findings/$target.dict")
  fi
  status=0
  began=$(date +%s)
  # -timeout: one input that takes this long is a finding (a hang); -rss_limit_mb: so is
  # one that takes this much memory.
  # shellcheck disable=SC2086
  "$program" -max_total_time="$seconds" "${dict[@]}" ${TAVRIN_FUZZ_FLAGS:-} -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$work" "$seeds" >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  if [ "$status" -eq 0 ]; then
    echo "fuzz: $target: ${runs:-?} inputs in $(( $(date +%s) - began )) s, no finding"
    continue
  fi
  failed+=("$target")
  echo "fuzz: $target: FINDING after ${runs:-?} inputs (exit $status)" >&2
  grep -E 'ERROR|property broken|runtime error|SUMMARY|uncaught|deadly signal|Timeout|out-of-memory' "$log" | head -20 >&2 || true
  for input in "$findings"/*; do
    [ -f "$input" ] || continue
    echo "fuzz: reproducer $input ($(wc -c <"$input") bytes):" >&2
    od -A d -c "$input" | head -20 >&2
    echo "fuzz: run it again with: $program $input" >&2
  done
  echo "fuzz: the whole report: $log" >&2
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: findings in ${failed[*]}" >&2
  exit 1
fi
