#!/usr/bin/env bash
# Runs a command on a virtual X screen of its own, with nothing steering SDL's
# video or render driver or the game's way of showing its picture (the sound
# goes to SDL's dummy driver: there is no sound device here). Exits 77 when
# a tool is missing, so that a test runner counts the run as skipped. Fails
# when the game said that its display was lost: nothing here takes it away.
#
#   run_xvfb.sh WIDTHxHEIGHT COMMAND [ARGS...]
set -euo pipefail
screen=$1; shift
for tool in Xvfb import xprop setpriv; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/hoshikuzu-xvfb.XXXXXX")
xvfb_pid=''
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
exec 3>"$work/display"
# -noreset: the server stays as it is when its last client goes (each test
# closes the display before the next one opens it again); without it, a
# client that connects while the server resets is turned away. The server
# lives as long as this script, however the script ends (killed by a test
# runner's time limit, say).
setpriv --pdeathsig KILL Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
# The server names its display once it takes clients; a busy machine may
# take a while to get it there, a server that failed ends at once.
deadline=$((SECONDS + 60))
until [ -s "$work/display" ]; do
  if ! kill -0 "$xvfb_pid" 2>/dev/null || [ "$SECONDS" -ge "$deadline" ]; then
    echo "the virtual screen did not start: $(cat "$work/xvfb.log")"
    exit 1
  fi
  sleep 0.05
done
export DISPLAY=":$(head -n1 "$work/display")"
unset SDL_VIDEODRIVER SDL_RENDER_DRIVER SDL_FRAMEBUFFER_ACCELERATION HOSHI_SOFTWARE_RENDER WAYLAND_DISPLAY
export SDL_AUDIODRIVER=dummy
# The display's libraries (the session bus, the GL driver) keep memory to the
# end of the process; the kit's own leaks are checked on the dummy driver.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
set +e
"$@" 2>&1 | tee "$work/output"
status=${PIPESTATUS[0]}
set -e
if grep -q "was lost" "$work/output"; then
  echo "FAILED: the game said its display was lost, while the display ran on:"
  grep "was lost" "$work/output" | head -n 5
  exit 1
fi
exit "$status"
