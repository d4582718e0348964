#!/usr/bin/env bash
# Cross-builds tavrin and its tests for 64-bit Windows with mingw-w64 and runs the
# tests under Wine. Expects a display (the caller runs it under Xvfb).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
TAVRIN_ROOT=$root
# shellcheck source=scripts/lib/common.sh
. "$root/scripts/lib/common.sh"
cache=${TAVRIN_WIN_CACHE:-/var/cache/tavrin-win}
build=${TAVRIN_WIN_BUILD_DIR:-$root/build-win}

# Toolchain and Wine.
start=$(date +%s)
"$root/scripts/install-deps.sh" --windows
# Tcl/Tk for Windows, built once and cached.
"$root/scripts/windows/build-tcltk.sh"
# FFmpeg 9 for Windows, built once and cached: first on the Windows search path of every
# test (Wine puts WINEPATH before PATH), and named for the end-to-end test.
TAVRIN_FFMPEG_DIR=$("$root/scripts/windows/build-ffmpeg.sh")
export TAVRIN_FFMPEG_DIR
export WINEPATH="Z:${TAVRIN_FFMPEG_DIR//\//\\}"
tavrin_part_done "Windows deps" "$start"
# Header-only libraries, staged so that the cross-compiler sees them and nothing
# else of the build machine's /usr/include.
mkdir -p "$cache/include"
for lib in fmt nlohmann CLI; do
  if ! diff -rq "/usr/include/$lib" "$cache/include/$lib" >/dev/null 2>&1; then
    rm -rf "${cache:?}/include/$lib"
    cp -r "/usr/include/$lib" "$cache/include/$lib"
  fi
done

# One Wine prefix for the build; a persistent wineserver with its output detached,
# so that CTest does not wait on pipes inherited by Wine's services.
export WINEPREFIX=${WINEPREFIX:-$build/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml="}
mkdir -p "$build"
wineserver -p </dev/null >/dev/null 2>&1 &
wineboot -i </dev/null >/dev/null 2>&1 || true
# Wine has no "Segoe UI"; its stand-in is the face the Linux build falls back to (DejaVu
# Sans Condensed, close to Segoe UI in width), so that the window's rows measure on the
# test display as they do on Windows.
wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'Segoe UI' /t REG_SZ /d 'DejaVu Sans Condensed' /f \
  </dev/null >/dev/null 2>&1
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
echo "test: Windows tests with $(wine "$TAVRIN_FFMPEG_DIR/ffmpeg.exe" -version </dev/null 2>/dev/null |
  sed -n 's/\r$//; 1p') ($WINEPATH first on the search path)"

start=$(date +%s)
tavrin_configure "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
  -DTAVRIN_WIN_DEPS="$cache" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRIN_WERROR="$(tavrin_werror)"
cmake --build "$build" --parallel "$(nproc)"
tavrin_part_done "Windows build" "$start"
# The footage of many kinds (tests/support/coded.cpp) needs encoders that FFmpeg for
# Windows is built without (MPEG-2, HEVC, FLAC), the footage at set loudness levels sound
# sources it lacks (pink noise, expressions), and the footage of known shots filters it
# lacks (negate, loop): the native test program makes them into this build's fixtures
# folder first, with the system's FFmpeg.
start=$(date +%s)
native=${TAVRIN_BUILD_DIR:-$root/build}/tavrin_tests
if [ -x "$native" ]; then
  TAVRIN_TEST_FIXTURES="$build/fixtures" "$native" --gtest_filter='CodedFootage.*:LoudFootage.*:ShotFootage.*' >/dev/null ||
    echo "test: the footage of many kinds could not be made for the Windows tests" >&2
else
  echo "test: no native test program at $native to make the footage of many kinds; build it first" >&2
fi
cd "$build"
status=0
ctest --output-on-failure --parallel "$(nproc)" --timeout 300 "$@" || status=$?
tavrin_part_done "Wine tests" "$start"
exit $status
