#!/usr/bin/env bash
# Opens build-win/tavrin.exe under Wine on a virtual display at a given system DPI
# (96 = 100 %, 144 = 150 %) and saves a picture of the whole screen:
#   xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" scripts/windows/screenshot.sh 144 shot-150.png
# Uses a Wine prefix of its own (build-win/shotprefix) and the FFmpeg for Windows of
# the test run, so the window starts as on a machine with FFmpeg. Needs ImageMagick.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
dpi=$1
out=$(realpath -m "$2")
build=${TAVRIN_WIN_BUILD_DIR:-$root/build-win}
ffmpeg_dir=$("$root/scripts/windows/build-ffmpeg.sh")
export WINEPREFIX=$build/shotprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPATH="Z:${ffmpeg_dir//\//\\}"
wineserver -p </dev/null >/dev/null 2>&1 &
wineboot -i </dev/null >/dev/null 2>&1 || true
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f </dev/null >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'Segoe UI' /t REG_SZ /d 'DejaVu Sans Condensed' /f \
  </dev/null >/dev/null 2>&1
(cd "$build" && wine ./tavrin.exe </dev/null >/dev/null 2>&1) &
sleep "${TAVRIN_SHOT_WAIT:-10}"
import -window root "$out"
echo "$out"
