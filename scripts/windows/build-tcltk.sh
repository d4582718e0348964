#!/usr/bin/env bash
# Builds Tcl/Tk 8.6 for 64-bit Windows with mingw-w64 from Debian's own source
# packages, once: the result is cached in $TAVRIN_WIN_CACHE (default
# /var/cache/tavrin-win) and reused while its stamp matches the source versions.
set -euo pipefail
cache=${TAVRIN_WIN_CACHE:-/var/cache/tavrin-win}
prefix=$cache/tcltk
host=x86_64-w64-mingw32
stamp=$prefix/.built-8.6.13
[ -f "$stamp" ] && exit 0

SUDO=()
[ "$(id -u)" -ne 0 ] && SUDO=(sudo)

# Source packages come from the mirror that is already configured, as deb-src.
if ! apt-get source --print-uris tcl8.6 >/dev/null 2>&1; then
  for f in /etc/apt/sources.list.d/debian.sources; do
    [ -f "$f" ] || continue
    sed 's/^Types: deb$/Types: deb-src/' "$f" | "${SUDO[@]}" tee /etc/apt/sources.list.d/tavrin-src.sources >/dev/null
  done
  if [ -f /etc/apt/sources.list ] && grep -q '^deb ' /etc/apt/sources.list; then
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list | "${SUDO[@]}" tee /etc/apt/sources.list.d/tavrin-src.list >/dev/null
  fi
  "${SUDO[@]}" apt-get update -qq
fi

"${SUDO[@]}" mkdir -p "$cache/src"
"${SUDO[@]}" chown "$(id -u):$(id -g)" "$cache" "$cache/src"
cd "$cache/src"
apt-get source -qq --download-only tcl8.6 tk8.6 >/dev/null 2>&1
rm -rf tcl8.6.* tk8.6.* 2>/dev/null || true
tar xzf tcl8.6_*.orig.tar.gz
tar xzf tk8.6_*.orig.tar.gz
tcl_src=$(ls -d "$cache"/src/tcl8.6.*/ | head -1)
tk_src=$(ls -d "$cache"/src/tk8.6.*/ | head -1)
jobs=$(nproc)

mkdir -p "$cache/build/tcl" "$cache/build/tk"
(cd "$cache/build/tcl" && "$tcl_src/win/configure" --host=$host --prefix="$prefix" --enable-64bit >/dev/null &&
  make -j"$jobs" >/dev/null && make install >/dev/null)
(cd "$cache/build/tk" && "$tk_src/win/configure" --host=$host --prefix="$prefix" --enable-64bit \
  --with-tcl="$cache/build/tcl" >/dev/null && make -j"$jobs" >/dev/null && make install >/dev/null)
touch "$stamp"
