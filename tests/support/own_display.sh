#!/usr/bin/env bash
# Runs a test program. A window test (--gtest_filter=Gui…) gets an X display of its own:
# an Xvfb server started for it alone (the number chosen by the server itself, so that
# tests started side by side never meet), of the size and resolution the window tests
# are written for (TAVRIN_DISPLAY_DPI gives another resolution), ended when the test has
# ended. Everything else runs as it is.
set -uo pipefail
window=false
for arg in "$@"; do
  [[ $arg == --gtest_filter=Gui* ]] && window=true
done
$window || exec "$@"

told=$(mktemp)
# Both the server and the test end if this script is killed (a test's time-out).
setpriv --pdeathsig KILL Xvfb -displayfd 3 -screen 0 1280x800x24 -dpi "${TAVRIN_DISPLAY_DPI:-96}" -nolisten tcp -noreset 3>"$told" >/dev/null 2>&1 &
server=$!
# A server that has not gone 5 s after the request to end (seen once: Xvfb kept waiting
# for clients after its test had ended) is killed, so the test's end is never held up.
end_server() {
  kill "$server" 2>/dev/null
  for _ in $(seq 1 100); do
    kill -0 "$server" 2>/dev/null || break
    sleep 0.05
  done
  kill -KILL "$server" 2>/dev/null
  wait "$server" 2>/dev/null
  rm -f "$told"
}
trap end_server EXIT
# The server writes its display number once it takes connections.
for _ in $(seq 1 400); do
  [ -s "$told" ] && break
  if ! kill -0 "$server" 2>/dev/null; then
    echo "own_display: Xvfb did not start" >&2
    exit 1
  fi
  sleep 0.025
done
if [ ! -s "$told" ]; then
  echo "own_display: Xvfb gave no display within 10 s" >&2
  exit 1
fi
DISPLAY=:$(tr -d '\n' <"$told")
export DISPLAY
setpriv --pdeathsig KILL "$@"
