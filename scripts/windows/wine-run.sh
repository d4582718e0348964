#!/usr/bin/env bash
# Runs one Windows program under Wine for CTest (the cross-build's emulator) and passes
# on its output and exit status. The output goes through a file: Wine's helper
# processes that a program starts on demand (a console host, the desktop process)
# can outlive it and keep whatever output it had open; were that CTest's pipe, CTest
# would wait for it until the test's time runs out.
set -uo pipefail
out=$(mktemp)
wine "$@" </dev/null >"$out" 2>&1
status=$?
cat "$out"
rm -f "$out"
exit $status
