#!/usr/bin/env bash
# Runs one Windows program under Wine for CTest (the cross-build's emulator) and passes
# on its output and exit status. The output goes through a file: Wine's helper
# processes that a program starts on demand (a console host, the desktop process)
# can outlive it and keep whatever output it had open; were that CTest's pipe, CTest
# would wait for it until the test's time runs out.
#
# A program still running after TAVRIN_WINE_LIMIT seconds (280: before CTest's own
# limit of 300 ends this script and the output with it) is stopped, and what it wrote
# until then is passed on, with the processes running at that moment, so that a hang
# shows where it stood.
#
# Wine has been seen (once in some thousands of runs) to end a program at once, with a
# failing status and not a byte of output: no test program does that (its first line
# is Google Test's). Such a run is told, with its status, and made once more.
set -uo pipefail
out=$(mktemp)
limit=${TAVRIN_WINE_LIMIT:-280}
run_once() {
  wine "$@" </dev/null >"$out" 2>&1 &
  program=$!
  (
    for ((waited = 0; waited < limit; waited++)); do
      sleep 1
      kill -0 "$program" 2>/dev/null || exit 0
    done
    {
      echo "wine-run: still running after ${limit} s, stopped: $*"
      ps -eo pid,ppid,etimes,stat,args | grep -iE 'wine|\.exe' | grep -v grep
    } >>"$out"
    kill -TERM "$program" 2>/dev/null
    sleep 10
    kill -KILL "$program" 2>/dev/null
  ) </dev/null >/dev/null 2>&1 &
  watcher=$!
  wait "$program"
  status=$?
  kill "$watcher" 2>/dev/null
  wait "$watcher" 2>/dev/null
}
run_once "$@"
if [ "$status" -ne 0 ] && [ ! -s "$out" ]; then
  echo "wine-run: wine ended at once with status $status and no output; running it again: $*"
  run_once "$@"
fi
cat "$out"
rm -f "$out"
exit $status
