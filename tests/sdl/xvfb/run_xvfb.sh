#!/usr/bin/env bash
# Runs a command on a virtual X screen of its own, with nothing steering SDL's
# video or render driver or the game's way of showing its picture (the sound
# goes to SDL's dummy driver: there is no sound device here). Exits 77 when
# a tool is missing, so that a test runner counts the run as skipped.
#
#   run_xvfb.sh WIDTHxHEIGHT COMMAND [ARGS...]
set -euo pipefail
screen=$1; shift
for tool in Xvfb import xprop; do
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
timeout -k 5 600 Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "the virtual screen did not start: $(cat "$work/xvfb.log")"; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
unset SDL_VIDEODRIVER SDL_RENDER_DRIVER SDL_FRAMEBUFFER_ACCELERATION HOSHI_SOFTWARE_RENDER WAYLAND_DISPLAY
export SDL_AUDIODRIVER=dummy
# The display's libraries (the session bus, the GL driver) keep memory to the
# end of the process; the kit's own leaks are checked on the dummy driver.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
"$@"
