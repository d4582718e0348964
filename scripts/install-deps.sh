#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing tavrin need.
# Idempotent: when everything is present it prints nothing and changes nothing.
# Works as root or through sudo. With --windows: the packages of the Windows cross-build.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  ccache                          # one compiler cache for every build (scripts/lib/common.sh)
  tcl8.6-dev tk8.6-dev            # the window
  tkdnd                           # files dropped on the window
  libfontconfig-dev               # the window's stand-in face for "Segoe UI"
  ffmpeg                          # ffmpeg, ffprobe, ffplay
  nlohmann-json3-dev libfmt-dev   # JSON, number formatting
  libcli11-dev                    # tavrin-cli's command line
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-utils            # a real display for window tests
  fonts-dejavu-core fonts-dejavu-extra  # the known fallback for the window's font (DejaVu Sans Condensed)
  espeak-ng                       # spoken test fixtures with real pauses
  imagemagick                     # screenshots of the window under Xvfb
  melt                            # MLT's renderer: plays exported timelines in the tests
  clang libclang-rt-dev           # the fuzz targets (libFuzzer) and the sanitizer builds
  # FFmpeg 9 built from Debian's source package for a second test run (scripts/ffmpeg/build.sh):
  xz-utils nasm zlib1g-dev        # the tarball, the assembly, PNG
  libx264-dev libdav1d-dev        # H.264 encoding, AV1 decoding
  libsdl2-dev                     # ffplay's window and sound
  # The packages (scripts/package.sh) and their checks (tests/package/): the icon drawn
  # from its SVG, the Debian package's library dependencies, the desktop entry and the
  # cut files' type checked, the Windows installer built and read.
  librsvg2-bin dpkg-dev file desktop-file-utils shared-mime-info wixl msitools
)

# The Windows cross-build and Wine to run its tests; zlib for Windows: PNG in the
# FFmpeg 9 cross-build (scripts/windows/build-ffmpeg.sh).
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix wine wine64 dpkg-dev libz-mingw-w64-dev)
if [ "${1:-}" = "--windows" ]; then
  PACKAGES=("${WINDOWS_PACKAGES[@]}")
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  SUDO=()
elif command -v sudo >/dev/null 2>&1; then
  SUDO=(sudo)
else
  echo "install-deps: these packages are missing and neither root nor sudo is available: ${missing[*]}" >&2
  exit 1
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
