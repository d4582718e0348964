#!/usr/bin/env bash
# Writes a Windows icon file (.ico) holding the given square PNG pictures as they are
# (PNG inside ICO, read by Windows since Vista): make-ico.sh OUT.ico 16.png 32.png ...
# The icon's header, one 16-byte entry per picture (its size, 32 bits a pixel, the
# length and place of its bytes), then the pictures.
set -euo pipefail
out=$1
shift
# A number as little-endian bytes, `width` of them, written as printf escapes.
le() {
  local value=$1 width=$2 bytes=""
  for ((i = 0; i < width; i++)); do
    bytes+=$(printf '\\%03o' $((value & 255)))
    value=$((value >> 8))
  done
  printf '%s' "$bytes"
}
header=$(le 0 2)$(le 1 2)$(le $# 2)
entries=""
offset=$((6 + 16 * $#))
for png in "$@"; do
  read -r w0 w1 w2 w3 < <(od -An -tu1 -j16 -N4 "$png")
  width=$(((w0 << 24) | (w1 << 16) | (w2 << 8) | w3))
  [ "$width" -ge 1 ] && [ "$width" -le 256 ] || { echo "make-ico: $png is not a PNG of 1 to 256 pixels" >&2; exit 1; }
  size=$(stat -c %s "$png")
  entries+=$(le $((width & 255)) 1)$(le $((width & 255)) 1)$(le 0 1)$(le 0 1)$(le 1 2)$(le 32 2)
  entries+=$(le "$size" 4)$(le "$offset" 4)
  offset=$((offset + size))
done
{
  printf "$header$entries"
  cat "$@"
} >"$out.part"
mv "$out.part" "$out"
