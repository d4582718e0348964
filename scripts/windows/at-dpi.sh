#!/usr/bin/env bash
# Runs one command with Wine's system DPI set to $1 (144 is 150 % scaling): the value
# HKCU\Control Panel\Desktop LogPixels of the current WINEPREFIX, which a Windows
# program reads when it starts. The value is put back afterwards. The command sees
# the DPI it should expect in TAVRIN_EXPECT_DPI. Used by the Windows test run.
set -uo pipefail
dpi=$1
shift
key='HKCU\Control Panel\Desktop'
wine reg add "$key" /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1 || { echo "at-dpi: cannot set LogPixels" >&2; exit 1; }
TAVRIN_EXPECT_DPI=$dpi "$@"
status=$?
wine reg delete "$key" /v LogPixels /f >/dev/null 2>&1
exit $status
