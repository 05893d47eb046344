#!/usr/bin/env bash
# Plays the game in a Wayland session: a real compositor (weston, its x11
# backend nested in a virtual X screen, its kiosk shell showing the game's
# window over the whole output) and the game started with only
# WAYLAND_DISPLAY set, as in a Wayland session without XWayland. The title
# must appear on the compositor's output, and a click through the compositor
# must reach the hub, whose picture is compared with the reference.
#
#   wayland_play.sh PLAYER GAME_DIR OUT_DIR REFERENCE_DIR
#
# PLAYER is the game built with its status report (hoshikuzu_e2e). Exits 77
# when a tool is missing, so that a test runner counts the run as skipped.
set -euo pipefail

player=$(realpath "$1") game_dir=$(realpath "$2") out=$3 reference=$4
for tool in Xvfb weston xdotool import compare; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/hoshikuzu-wayland.XXXXXX")
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*" >&2
  for log in game weston; do [ -s "$work/$log.log" ] && { echo "--- $log:"; tail -n 20 "$work/$log.log"; } >&2; done
  exit 1
}
# shellcheck source=play_common.sh
. "$(dirname "$0")/play_common.sh"

mkdir -p "$out" "$work/game/savedata" "$work/runtime"
chmod 700 "$work/runtime"
cp "$game_dir/data.pkd" "$work/game/"

# The virtual X screen that weston's output window lives on.
start_virtual_screen 1024x768x24 300
pids+=("$xvfb_pid")

# The compositor: an 800x600 output, so that the game's window fills it
# unscaled. It must not dim or blank its output while the test runs.
socket=hoshikuzu-test
DISPLAY=$x_display XDG_RUNTIME_DIR="$work/runtime" timeout -k 5 300 \
  weston --backend=x11-backend.so --shell=kiosk-shell.so --idle-time=0 --socket=$socket \
  --width=800 --height=600 >"$work/weston.log" 2>&1 &
pids+=($!)
for _ in $(seq 200); do [ -S "$work/runtime/$socket" ] && break; sleep 0.05; done
[ -S "$work/runtime/$socket" ] || fail "weston did not start"
DISPLAY=$x_display import -window root -crop 800x600+0+0 +repage "$out/wayland_empty.png"

# The game sees no X display at all.
(cd "$work/game" && exec env -u DISPLAY -u SDL_VIDEODRIVER -u SDL_RENDER_DRIVER -u HOSHI_SOFTWARE_RENDER \
  XDG_RUNTIME_DIR="$work/runtime" WAYLAND_DISPLAY=$socket SDL_AUDIODRIVER=dummy \
  HOSHI_E2E_STATUS="$work/status" ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" \
  timeout -k 5 120 "$player") >"$work/game.log" 2>&1 &
game_pid=$!
pids+=($game_pid)

# Pixels of the compositor's output that differ from a picture (6 % fuzz).
differing() {
  local d
  d=$(compare -metric AE -fuzz 6% "$1" "$2" null: 2>&1 >/dev/null || true)
  echo "${d%% *}"
}

scene='' frames=0
wait_for '[ "$scene" = 0 ] && [ "$phase" = 1 ]' 30 "the title"
settle
sleep 0.2
DISPLAY=$x_display import -window root -crop 800x600+0+0 +repage "$out/wayland_title.png"
# The title is on the output: its picture, falling icons apart, and nothing
# like the empty output.
empty=$(differing "$out/wayland_empty.png" "$out/wayland_title.png")
echo "title against the empty output: $empty pixels differ"
[[ "$empty" =~ ^[0-9]+$ ]] && [ "$empty" -gt 240000 ] || fail "the compositor's output does not show the game"

# "初めから" through the compositor's pointer.
DISPLAY=$x_display xdotool mousemove --sync 650 430 click 1
wait_for '[ "$scene" = 1 ] && [ "$phase" = 1 ]' 20 "the hub after a click on the title"
DISPLAY=$x_display xdotool mousemove --sync 600 590
settle
sleep 0.2
DISPLAY=$x_display import -window root -crop 800x600+0+0 +repage "$out/wayland_hub.png"
hub=$(differing "$reference/hub.png" "$out/wayland_hub.png")
echo "hub against the reference: $hub pixels differ"
[[ "$hub" =~ ^[0-9]+$ ]] && [ "$hub" -le 2400 ] || fail "the hub on the compositor's output differs from the reference"

kill -TERM "$game_pid"
rc=0
wait "$game_pid" || rc=$?
[ "$rc" = 0 ] || fail "the game exited with $rc"
grep -q 'hoshikuzu-digger' "$work/game.log" && fail "the game complained: $(grep hoshikuzu-digger "$work/game.log")"

# Runs the game again in the compositor with more settings, for a few seconds
# at most, in the background; its exit status lands in $work/rc (124 when it
# was still running at the end).
start_again() {
  rm -f "$work/status" "$work/rc"
  ( rc=0
    (cd "$work/game" && exec env -u DISPLAY -u SDL_VIDEODRIVER XDG_RUNTIME_DIR="$work/runtime" \
      WAYLAND_DISPLAY=$socket SDL_AUDIODRIVER=dummy HOSHI_E2E_STATUS="$work/status" \
      ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" "$@" timeout -k 2 6 "$player") >"$work/game.log" 2>&1 || rc=$?
    echo "$rc" >"$work/rc" ) &
  game_pid=$!
}
ended_with() {
  for _ in $(seq 300); do [ -s "$work/rc" ] && break; sleep 0.05; done
  cat "$work/rc" 2>/dev/null || echo "still running"
}
ours() { grep -c '^hoshikuzu-digger: ' "$work/game.log" || true; }

# HOSHI_SOFTWARE_RENDER=1 cannot be followed here: the game says so once and
# shows its picture all the same.
start_again HOSHI_SOFTWARE_RENDER=1
scene='' frames=0
wait_for '[ "$scene" = 0 ] && [ "$phase" = 1 ]' 30 "the title with HOSHI_SOFTWARE_RENDER=1"
settle
sleep 0.2
DISPLAY=$x_display import -window root -crop 800x600+0+0 +repage "$work/software.png"
shown=$(differing "$out/wayland_empty.png" "$work/software.png")
[[ "$shown" =~ ^[0-9]+$ ]] && [ "$shown" -gt 240000 ] || fail "nothing shown with HOSHI_SOFTWARE_RENDER=1"
rc=$(ended_with)
[ "$rc" = 124 ] || fail "with HOSHI_SOFTWARE_RENDER=1 the game ended with $rc"
[ "$(ours)" = 1 ] && grep -q 'HOSHI_SOFTWARE_RENDER=1 cannot be followed' "$work/game.log" ||
  fail "no single notice about HOSHI_SOFTWARE_RENDER=1"

# No way to show a picture at all (no OpenGL for the window): one line and
# status 1, never a loop that shows nothing.
start_again SDL_VIDEO_EGL_DRIVER=/nonexistent/libEGL.so
rc=$(ended_with)
[ "$rc" = 1 ] || fail "without OpenGL the game ended with $rc, not 1"
[ "$(ours)" = 1 ] || fail "without OpenGL the game did not say why in one line"
echo "1 passed, 0 failed"
