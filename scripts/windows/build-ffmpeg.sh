#!/usr/bin/env bash
# Builds FFmpeg 9.0.2 (ffmpeg.exe, ffprobe.exe, ffplay.exe) for 64-bit Windows with
# mingw-w64 from Debian's source packages, once: first x264 and SDL2 as static
# libraries (Debian 12's versions, those the Linux build links), then FFmpeg with the
# configure options of the Linux build (scripts/ffmpeg/components.sh). Everything,
# the compiler's runtime too, is linked into the programs: they need no DLL but
# Windows' own. The programs go to $TAVRIN_WIN_CACHE/ffmpeg-9.0.2/bin (default
# /var/cache/tavrin-win), beside the Tcl/Tk build, and are reused while the stamp
# matches the versions and the options. Prints the folder of the programs. The build's
# output goes to build.log beside it; on a failure its end goes to standard error.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=scripts/ffmpeg/components.sh
. "$root/scripts/ffmpeg/components.sh"
cache=${TAVRIN_WIN_CACHE:-/var/cache/tavrin-win}
dest=$cache/ffmpeg-$FFMPEG_VERSION
deps=$dest/deps
host=x86_64-w64-mingw32
x264_version=0.164.3095+gitbaee400
sdl2_version=2.26.5+dfsg

# x264: the library alone, 8 bits per sample as the tests encode.
x264_options=(--host="$host" --cross-prefix="$host-" --prefix="$deps" --enable-static --disable-cli
  --disable-opencl --bit-depth=8)
# SDL2: a window, its drawing and sound are what ffplay asks for.
sdl2_options=(--host="$host" --prefix="$deps" --enable-static --disable-shared
  --disable-joystick --disable-haptic --disable-hidapi --disable-sensor --disable-power)
options=(
  "${FFMPEG_COMPONENTS[@]}"
  --enable-cross-compile --arch=x86_64 --target-os=mingw32 --cross-prefix="$host-"
  --cc="$host-gcc-posix" --cxx="$host-g++-posix" --pkg-config=pkg-config --pkg-config-flags=--static
  --extra-ldflags=-static --enable-w32threads --enable-zlib --enable-libx264 --enable-sdl2 --enable-ffplay
)
hash_of() { printf '%s\n' "$@" | sha256sum | cut -c1-16; }
x264_stamp=$deps/.built-x264-$(hash_of "$x264_version" "${x264_options[@]}")
sdl2_stamp=$deps/.built-sdl2-$(hash_of "$sdl2_version" "${sdl2_options[@]}")
stamp=$dest/.built-$(hash_of "$FFMPEG_VERSION" "${options[@]}" "$x264_stamp" "$sdl2_stamp")
if [ -f "$stamp" ]; then
  echo "$dest/bin"
  exit 0
fi

# The packages the build needs; their installer's messages are not this script's output.
"$root/scripts/install-deps.sh" >&2
"$root/scripts/install-deps.sh" --windows >&2

begin_cached_build windows/build-ffmpeg "$dest" "$stamp"
jobs=$(nproc)
rm -f "$dest"/.built-*
rm -rf "${dest:?}/bin" "$dest/build"
mkdir -p "$dest/build" "$dest/bin" "$deps"
export PKG_CONFIG_LIBDIR=$deps/lib/pkgconfig PKG_CONFIG_PATH=

# Upstream's tarballs from Debian's source packages; kept for later builds.
wanted=()
compgen -G "$cache/src/ffmpeg_$FFMPEG_VERSION.orig.tar.*" || wanted+=("ffmpeg=$FFMPEG_VERSION")
compgen -G "$cache/src/x264_$x264_version.orig.tar.*" || wanted+=("x264/bookworm=$x264_version")
compgen -G "$cache/src/libsdl2_$sdl2_version.orig.tar.*" || wanted+=("libsdl2/bookworm=$sdl2_version")
[ ${#wanted[@]} -eq 0 ] || "$root/scripts/ffmpeg/fetch-source.sh" -d "$cache/src" "${wanted[@]}"
unpack() { # NAME VERSION: prints the folder
  mkdir -p "$dest/build/$1"
  tar -xf "$cache/src/$1_$2".orig.tar.* -C "$dest/build/$1" --strip-components=1
  echo "$dest/build/$1"
}

started=$(date +%s)
if [ ! -f "$x264_stamp" ]; then
  rm -f "$deps"/.built-x264-*
  cd "$(unpack x264 "$x264_version")"
  CC=$host-gcc-posix ./configure "${x264_options[@]}"
  make -j"$jobs"
  make install-lib-static
  echo "x264 built in $(($(date +%s) - started)) s"
  touch "$x264_stamp"
fi

started=$(date +%s)
if [ ! -f "$sdl2_stamp" ]; then
  rm -f "$deps"/.built-sdl2-*
  cd "$(unpack libsdl2 "$sdl2_version")"
  CC=$host-gcc-posix CXX=$host-g++-posix ./configure "${sdl2_options[@]}"
  make -j"$jobs"
  make install
  echo "SDL2 built in $(($(date +%s) - started)) s"
  touch "$sdl2_stamp"
fi

started=$(date +%s)
src=$(unpack ffmpeg "$FFMPEG_VERSION")
mkdir -p "$dest/build/ffmpeg-build"
cd "$dest/build/ffmpeg-build"
"$src/configure" --prefix="$dest" "${options[@]}"
make -j"$jobs"
cp ffmpeg.exe ffprobe.exe ffplay.exe "$dest/bin/"
echo "FFmpeg built in $(($(date +%s) - started)) s"

# No DLL of the compiler, x264, SDL2 or zlib: every one named is a part of Windows.
for program in "$dest"/bin/*.exe; do
  dlls=$($host-objdump -p "$program" | sed -n 's/^\s*DLL Name: //p')
  foreign=$(grep -viE '^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|shlwapi|imm32|winmm|version|setupapi|cfgmgr32|bcrypt|psapi|msvcrt|ws2_32|secur32|dinput8|dxgi|d3d9|d3d11|dwmapi|uuid|hid|api-ms-win-[a-z0-9-]+)\.dll$' <<<"$dlls" || true)
  [ -z "$foreign" ] || { echo "$program needs DLLs that Windows does not have: $foreign"; exit 1; }
done
cd "$dest"
rm -rf "$dest/build"
touch "$stamp"
echo "$dest/bin" >&3
