#!/usr/bin/env bash
# Builds tavrin's two packages into dist/ (or $TAVRIN_DIST_DIR):
#   tavrin_<version>_amd64.deb   the Debian package, by CPack from the native build (build/)
#   tavrin-<version>-x64.msi     the Windows installer, by wixl from the Windows cross-build
#                                (build-win/), with FFmpeg for Windows beside tavrin.exe
# Installs what is missing first (as scripts/test.sh does). Prints the packages' paths.
# TAVRIN_PACKAGES names the ones to build ("deb msi" by default; "deb" with
# TAVRIN_SKIP_WINDOWS=1); TAVRIN_MSI_VERSION gives the installer another version than the
# project's (the checks install a newer one over it).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
TAVRIN_ROOT=$root
# shellcheck source=scripts/lib/common.sh
. "$root/scripts/lib/common.sh"
dist=${TAVRIN_DIST_DIR:-$root/dist}
build=${TAVRIN_BUILD_DIR:-$root/build}
packages=${TAVRIN_PACKAGES:-deb msi}
[ "${TAVRIN_SKIP_WINDOWS:-}" = "1" ] && packages=${packages//msi/}
mkdir -p "$dist"

# ---- the Debian package ----
"$root/scripts/install-deps.sh" >&2
TAVRIN_BUILD_TARGETS="tavrin tavrin-cli tavrin_icons" "$root/scripts/build.sh" >&2
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
if [[ " $packages " == *" deb "* ]]; then
  (cd "$build" && cpack -G DEB -D CPACK_OUTPUT_FILE_PREFIX="$dist" >/dev/null)
  echo "$dist/tavrin_${version}_amd64.deb"
fi
[[ " $packages " == *" msi "* ]] || exit 0
version=${TAVRIN_MSI_VERSION:-$version}

# ---- the Windows installer ----
"$root/scripts/install-deps.sh" --windows >&2
"$root/scripts/windows/build-tcltk.sh" >&2
ffmpeg_win=$("$root/scripts/windows/build-ffmpeg.sh")
cache=${TAVRIN_WIN_CACHE:-/var/cache/tavrin-win}
win=${TAVRIN_WIN_BUILD_DIR:-$root/build-win}
# Configured as scripts/windows/test.sh does, which also stages the header-only libraries.
mkdir -p "$cache/include"
for lib in fmt nlohmann CLI; do
  [ -d "$cache/include/$lib" ] || cp -r "/usr/include/$lib" "$cache/include/$lib"
done
tavrin_configure "$win" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
  -DTAVRIN_WIN_DEPS="$cache" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRIN_WERROR="$(tavrin_werror)"
cmake --build "$win" --parallel "$(nproc)" --target tavrin tavrin-cli >&2
# Staged outside the build folder: the programs there (the tests) look for FFmpeg in the
# folders below their own.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage=$work/stage
cmake --install "$win" --prefix "$stage" --strip >/dev/null
# FFmpeg's programs beside tavrin.exe, where it looks for them first when none is on PATH.
cp "$ffmpeg_win"/ffmpeg.exe "$ffmpeg_win"/ffprobe.exe "$ffmpeg_win"/ffplay.exe "$stage/"

# Every installed file, one component each, below INSTALLDIR.
(cd "$work" && find stage -type f | LC_ALL=C sort |
  wixl-heat --prefix stage/ --directory-ref INSTALLDIR --component-group Files --var var.Stage) >"$work/files.wxs"
# The videos that offer tavrin under "Open with" (the window's "Add files…" types and
# the camcorder and DVD kinds it reads).
{
  echo '<?xml version="1.0" encoding="utf-8"?>'
  echo '<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi"><Fragment><DirectoryRef Id="INSTALLDIR">'
  echo '<Component Id="OpenWith" Guid="d5a7e3c1-2b4f-4e6a-8c9d-0f1e2a3b4c63">'
  value() { echo "<RegistryValue Root=\"HKCU\" Key=\"$1\" Name=\"$2\" Type=\"$3\" Value=\"$4\" ${5:-}/>"; }
  value 'Software\tavrin\installer' 'open with' integer 1 'KeyPath="yes"'
  for ext in mp4 m4v mov mkv avi webm wmv mpg mpeg mts m2ts vob mod tod; do
    value "Software\Classes\.$ext\OpenWithProgids" tavrin.video string ''
    value 'Software\Classes\Applications\tavrin.exe\SupportedTypes' ".$ext" string ''
  done
  echo '</Component></DirectoryRef></Fragment>'
  echo '<Fragment><ComponentGroup Id="Videos"><ComponentRef Id="OpenWith"/></ComponentGroup></Fragment></Wix>'
} >"$work/videos.wxs"
msi=$dist/tavrin-$version-x64.msi
(cd "$work" && wixl -a x64 -D Version="$version" -D Stage=stage -D Icon=stage/tavrin.ico -o "$msi" \
  "$root/scripts/windows/tavrin.wxs" "$work/files.wxs" "$work/videos.wxs")
echo "$msi"
