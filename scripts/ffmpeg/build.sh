#!/usr/bin/env bash
# Builds FFmpeg 9.0.2 (ffmpeg, ffprobe, ffplay) for this Linux machine from Debian's
# source package, once: the programs go to $TAVRIN_FFMPEG_CACHE/9.0.2/bin (default
# /var/cache/tavrin-ffmpeg) and are reused while the stamp beside them matches the
# version and the configure options. FFmpeg's own libraries are linked into the
# programs, so they never meet the system's FFmpeg libraries; x264, dav1d and SDL2
# are Debian's. Prints the folder of the programs. The build's output goes to
# build.log in the version's folder; on a failure its end goes to standard error.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=scripts/ffmpeg/components.sh
. "$here/components.sh"
cache=${TAVRIN_FFMPEG_CACHE:-/var/cache/tavrin-ffmpeg}
dest=$cache/$FFMPEG_VERSION
options=(
  "${FFMPEG_COMPONENTS[@]}"
  --enable-ffplay --enable-pthreads --enable-zlib --enable-sdl2 --enable-libx264 --enable-libdav1d
  --enable-decoder=libdav1d
)
stamp=$dest/.built-$(printf '%s\n' "$FFMPEG_VERSION" "${options[@]}" | sha256sum | cut -c1-16)
if [ -f "$stamp" ]; then
  echo "$dest/bin"
  exit 0
fi

# The packages the build needs; their installer's messages are not this script's output.
"$root/scripts/install-deps.sh" >&2

begin_cached_build ffmpeg/build "$dest" "$stamp"
started=$(date +%s)
rm -f "$dest"/.built-*
rm -rf "${dest:?}/bin" "$dest/build" "$cache/src/ffmpeg-$FFMPEG_VERSION"

# Upstream's tarball from Debian's source package; kept for later builds.
compgen -G "$cache/src/ffmpeg_$FFMPEG_VERSION.orig.tar.*" ||
  "$here/fetch-source.sh" -d "$cache/src" "ffmpeg=$FFMPEG_VERSION"
tar -xf "$cache/src/ffmpeg_$FFMPEG_VERSION".orig.tar.* -C "$cache/src"
src=$cache/src/ffmpeg-$FFMPEG_VERSION

mkdir -p "$dest/build" "$dest/bin"
cd "$dest/build"
"$src/configure" --prefix="$dest" "${options[@]}"
make -j"$(nproc)"
cp ffmpeg ffprobe ffplay "$dest/bin/"
for program in ffmpeg ffprobe ffplay; do
  said=$("$dest/bin/$program" -version)
  [[ $said == "$program version $FFMPEG_VERSION "* ]]
done
cd "$dest"
rm -rf "$dest/build" "$src"
echo "built in $(($(date +%s) - started)) s"
touch "$stamp"
echo "$dest/bin" >&3
