#!/usr/bin/env bash
# Checks the Debian package that scripts/package.sh built: check-deb.sh DEB.
# Its control fields (the programs and libraries tavrin runs on are named), its files
# (the two programs, the desktop entry, the icon in every size, the cut files' type),
# the desktop entry as desktop-file-validate reads it, the type as update-mime-database
# reads it, and the packaged program, which prints the package's version.
set -euo pipefail
deb=$1
fail=0
bad() { echo "check-deb: $*" >&2; fail=1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

info=$(dpkg-deb -I "$deb")
field() { sed -n "s/^ $1: //p" <<<"$info"; }
[ "$(field Package)" = tavrin ] || bad "Package is '$(field Package)'"
version=$(field Version)
[ -n "$version" ] || bad "no Version"
depends=$(field Depends)
for needed in ffmpeg libtcl8.6 libtk8.6 libfontconfig1 libc6 libstdc++6; do
  tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ .*//' | grep -qxF "$needed" || bad "Depends lacks $needed: $depends"
done
grep -q tkdnd <<<"$(field Recommends)" || bad "Recommends lacks tkdnd"
[ "$(field Suggests)" = "zenity | kdialog" ] || bad "Suggests is '$(field Suggests)'"

listing=$(dpkg-deb -c "$deb" | awk '{print $NF}')
wanted=(./usr/bin/tavrin ./usr/bin/tavrin-cli ./usr/share/applications/tavrin.desktop
  ./usr/share/mime/packages/tavrin.xml ./usr/share/icons/hicolor/scalable/apps/tavrin.svg)
for size in 16 24 32 48 64 128 256; do wanted+=("./usr/share/icons/hicolor/${size}x${size}/apps/tavrin.png"); done
for file in "${wanted[@]}"; do grep -qxF "$file" <<<"$listing" || bad "missing $file"; done
# Nothing outside /usr (no build paths, no stray folders).
outside=$(grep -v '^\./usr/' <<<"$listing" | grep -vx '\./' || true)
[ -z "$outside" ] || bad "files outside /usr: $outside"

dpkg-deb -x "$deb" "$tmp/root"
desktop="$tmp/root/usr/share/applications/tavrin.desktop"
desktop-file-validate "$desktop" || bad "desktop-file-validate refused the desktop entry"
grep -qx 'Exec=tavrin %F' "$desktop" || bad "the desktop entry does not run tavrin with the files"
grep -qx 'Icon=tavrin' "$desktop" || bad "the desktop entry's icon is not tavrin"
grep -q '^MimeType=application/x-tavrin-cut;' "$desktop" || bad "the desktop entry does not open cut files"
for size in 16 48 256; do
  got=$(file -b "$tmp/root/usr/share/icons/hicolor/${size}x${size}/apps/tavrin.png")
  grep -q "PNG image data, $size x $size" <<<"$got" || bad "the ${size}px icon is $got"
done

mkdir -p "$tmp/mime/packages"
cp "$tmp/root/usr/share/mime/packages/tavrin.xml" "$tmp/mime/packages/"
update-mime-database "$tmp/mime" >/dev/null 2>&1 || bad "update-mime-database refused the type"
grep -q '^50:application/x-tavrin-cut:\*\.tavrin$' "$tmp/mime/globs2" || bad "*.tavrin is not application/x-tavrin-cut"

said=$(env -u DISPLAY "$tmp/root/usr/bin/tavrin" --version) || bad "tavrin --version failed"
[ "$said" = "tavrin $version" ] || bad "tavrin --version says '$said', the package is $version"

[ $fail -eq 0 ] && echo "check-deb: $deb is whole ($version, $(wc -l <<<"$listing") entries)"
exit $fail
