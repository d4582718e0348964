#!/usr/bin/env bash
# Makes the README's picture of the window, docs/window.png, from the real window: a few
# short clips made with FFmpeg's test sources, a cut of them planned by tavrin-cli, and
# that cut opened in the window on a virtual display of its own (Xvfb). Opening a cut
# shows the Shots tab; the picture is taken once every still is in and the window has
# stopped changing. Run it again whenever the window changes.
#
#   scripts/screenshot.sh [OPTIONS] [OUTPUT.png]        (default: docs/window.png)
#     --width PX      the virtual screen's width (1280)
#     --height PX     its height (800)
#     --dpi N         its resolution (96); the window scales with it (144: 150 %)
#     --window WxH    the window's size in pixels (740x720); the window keeps it within
#                     the screen and above its minimum
#     --keep          keep the temporary folder (the clips, the cut, the log, the pictures)
#
# TAVRIN_BIN is the window's program (default: build/tavrin of this tree, which
# ./scripts/run.sh builds), TAVRIN_CLI_BIN the command line (default: tavrin-cli beside
# it). TAVRIN_SHOT_TIMEOUT (seconds, default 180) bounds the wait for the stills.
#
# Installs nothing: FFmpeg, Xvfb, x11-utils, ImageMagick and Tk's wish all come with
# scripts/install-deps.sh. The window's settings live in a temporary folder
# (XDG_CONFIG_HOME), so the user's own are never read or written, and everything this
# script starts is ended when it ends, however it ends.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

width=1280 height=800 dpi=96 window="" keep=false out=""
usage() { sed -n '/^#   scripts\/screenshot.sh/,/^#$/p' "$0" | sed 's/^# \{0,1\}//'; }
while [ $# -gt 0 ]; do
  case $1 in
    --width) width=${2:-}; shift $(( $# > 1 ? 2 : 1 )) ;;
    --height) height=${2:-}; shift $(( $# > 1 ? 2 : 1 )) ;;
    --dpi) dpi=${2:-}; shift $(( $# > 1 ? 2 : 1 )) ;;
    --window) window=${2:-}; shift $(( $# > 1 ? 2 : 1 )) ;;
    --keep) keep=true; shift ;;
    -h | --help) usage; exit 0 ;;
    -*) echo "screenshot: unknown option $1" >&2; usage >&2; exit 2 ;;
    *) [ -z "$out" ] || { echo "screenshot: one output file only" >&2; exit 2; }; out=$1; shift ;;
  esac
done
for n in "$width" "$height" "$dpi"; do
  [[ $n =~ ^[1-9][0-9]*$ ]] || { echo "screenshot: sizes and dpi are whole numbers: $n" >&2; exit 2; }
done
window=${window:-740x720}
[[ $window =~ ^([1-9][0-9]*)x([1-9][0-9]*)$ ]] || { echo "screenshot: --window is WIDTHxHEIGHT: $window" >&2; exit 2; }
window_w=${BASH_REMATCH[1]} window_h=${BASH_REMATCH[2]}
out=$(realpath -m "${out:-$root/docs/window.png}")
bin=$(realpath -m "${TAVRIN_BIN:-$root/build/tavrin}")
cli=$(realpath -m "${TAVRIN_CLI_BIN:-$(dirname "$bin")/tavrin-cli}")
timeout=${TAVRIN_SHOT_TIMEOUT:-180}
for program in "$bin" "$cli"; do
  [ -x "$program" ] || { echo "screenshot: $program is missing: build it first (./scripts/run.sh, or ./scripts/build.sh)" >&2; exit 1; }
done
for tool in ffmpeg Xvfb xwininfo import compare convert identify; do
  command -v "$tool" >/dev/null || { echo "screenshot: $tool is missing: run ./scripts/install-deps.sh" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tavrin-screenshot.XXXXXX")
xvfb="" app=""
finish() {
  local status=$?
  # The window first (its FFmpeg children end with it), then the display.
  if [ -n "$app" ]; then kill "$app" 2>/dev/null || true; wait "$app" 2>/dev/null || true; fi
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; fi
  if $keep || [ "$status" -ne 0 ]; then
    echo "screenshot: the clips, the cut, the log and the last pictures are in $work" >&2
  else
    rm -rf "$work"
  fi
  exit "$status"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# ---- the footage: colourful test sources with a tone, a few seconds each, 1280x720; the
# random ones seeded, so that the same picture comes out each time ----
footage=$work/footage
mkdir -p "$footage" "$work/tmp"
clip() {  # clip NAME SECONDS VIDEO-SOURCE TONE-HZ
  ffmpeg -nostdin -hide_banner -loglevel error -y \
    -f lavfi -i "$3" -f lavfi -i "sine=frequency=$4:sample_rate=48000" -t "$2" \
    -c:v libx264 -preset veryfast -crf 20 -pix_fmt yuv420p -c:a aac -b:a 96k -shortest \
    "$footage/$1"
}
echo "screenshot: making the clips in $footage"
clip beach.mp4 8 "gradients=size=1280x720:rate=30:c0=0x1e3c72:c1=0x2a9df4:c2=0xf6d365:c3=0xfda085:nb_colors=4:speed=0.03:seed=7" 440
clip city-walk.mp4 8 "testsrc2=size=1280x720:rate=30" 330
clip birthday.mp4 8 "life=size=160x90:rate=30:seed=7:mold=10:ratio=0.2:life_color=#ffcc33:death_color=#c83e3e:mold_color=#2a1a4a,scale=1280x720:flags=neighbor" 523
clip garden.mp4 8 "mandelbrot=size=1280x720:rate=30:start_scale=2.5:end_scale=0.05" 392
clip studio.mp4 8 "smptehdbars=size=1280x720:rate=30,scroll=horizontal=0.002" 262

# ---- the cut: planned by the command line with a fixed seed, so that the picture is the
# same each time, with the window's defaults; the montage is never rendered, so its path
# is only the text the "save to" box shows ----
cut=$footage/holiday.tavrin
"$cli" --total 12 --clip 2 --seed holiday --pauses --dry-run --save-cut "$cut" --yes \
  -o "/home/me/Videos/holiday.mp4" \
  "$footage/beach.mp4" "$footage/city-walk.mp4" "$footage/birthday.mp4" "$footage/garden.mp4" "$footage/studio.mp4" \
  >"$work/plan.txt" 2>&1 || { cat "$work/plan.txt" >&2; exit 1; }

# ---- the display: an Xvfb server of our own; it tells the display's number when it is ready ----
Xvfb -displayfd 3 -screen 0 "${width}x${height}x24" -dpi "$dpi" -nolisten tcp -noreset \
  3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb" 2>/dev/null || { cat "$work/xvfb.log" >&2; exit 1; }
  sleep 0.1
done
[ -s "$work/display" ] || { echo "screenshot: Xvfb did not start" >&2; exit 1; }
DISPLAY=":$(head -n1 "$work/display")"
export DISPLAY

# The pointer to the screen's far corner, so that no tip or hover shows in the picture
# (there is no window manager, and the pointer starts in the middle of the screen).
if command -v wish >/dev/null; then
  # Tk warps the pointer only from a window on the screen: a one-pixel one in that corner.
  printf '%s\n' 'wm overrideredirect . 1' \
    'wm geometry . 1x1+[expr {[winfo screenwidth .] - 1}]+[expr {[winfo screenheight .] - 1}]' \
    'update' 'event generate . <Motion> -warp 1 -x 0 -y 0' 'update' 'exit' >"$work/pointer.tcl"
  timeout 20 wish "$work/pointer.tcl" >/dev/null 2>&1 || true
fi

# ---- the window, with settings of its own: only its size ----
mkdir -p "$work/config/tavrin"
printf '{"window": {"width": %d, "height": %d}}\n' "$window_w" "$window_h" >"$work/config/tavrin/settings.json"
XDG_CONFIG_HOME=$work/config TMPDIR=$work/tmp "$bin" "$cut" >"$work/window.log" 2>&1 &
app=$!

# ---- the wait: until the window has stopped changing for a few seconds, with its stills in ----
geometry() {  # the window's place and size on the screen: WxH+X+Y, once it is shown
  xwininfo -name tavrin 2>/dev/null | awk '
    /Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
    /^ *Width:/ { w = $NF } /^ *Height:/ { h = $NF } /Map State: IsViewable/ { shown = 1 }
    END { if (shown && w > 0) printf "%dx%d+%d+%d\n", w, h, x, y }'
}
picture() { import -silent -window root -crop "$1" +repage "$2"; }
colours() { identify -format '%k' "$1"; }
begun=$(date +%s) steady=0 place=""
while :; do
  sleep 1
  kill -0 "$app" 2>/dev/null || { echo "screenshot: the window ended:" >&2; cat "$work/window.log" >&2; exit 1; }
  if [ $(( $(date +%s) - begun )) -gt "$timeout" ]; then
    echo "screenshot: the window did not settle within $timeout s (see $work/now.png)" >&2
    exit 1
  fi
  now=$(geometry)
  [ -n "$now" ] || continue
  if [ "$now" != "$place" ]; then place=$now steady=0; rm -f "$work/before.png"; fi
  picture "$place" "$work/now.png"
  if [ -f "$work/before.png" ]; then
    # Pixels that changed since a second ago (a blinking cursor changes a few).
    changed=$(compare -metric AE -fuzz 1% "$work/before.png" "$work/now.png" null: 2>&1 || true)
    changed=${changed%% *}
    if [[ $changed =~ ^[0-9.e+]+$ ]] && awk -v c="$changed" 'BEGIN { exit !(c < 50) }'; then
      steady=$(( steady + 1 ))
    else
      steady=0
    fi
  fi
  [ -f "$work/first.png" ] || cp "$work/now.png" "$work/first.png"
  mv "$work/now.png" "$work/before.png"
  # Settled: unchanged for three seconds, and the stills in (the window's own colours
  # come to some 1,300; with the stills they are over 10,000).
  if [ "$steady" -ge 3 ] && [ "$(colours "$work/before.png")" -ge "${TAVRIN_SHOT_COLOURS:-5000}" ]; then
    break
  fi
done

# ---- the picture: the window alone, small ----
mkdir -p "$(dirname "$out")"
convert "$work/before.png" -strip -define png:compression-level=9 -define png:compression-filter=5 \
  -define png:compression-strategy=1 "$work/window.png"
mv "$work/window.png" "$out"
echo "screenshot: $out (${place%%+*}, $(( $(stat -c %s "$out") / 1024 )) KB)"
