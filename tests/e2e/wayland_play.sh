#!/usr/bin/env bash
# Plays the game in a Wayland session: a real compositor (weston, its x11
# backend nested in a virtual X screen, its kiosk shell showing the game's
# window over the whole output) and the game started with only
# WAYLAND_DISPLAY set, as in a Wayland session without XWayland. The game's
# own picture of its title must fill the compositor's output, and a click
# through the compositor must reach the hub, whose picture is compared with
# the reference. The decorations library says nothing in any run.
#
#   wayland_play.sh PLAYER GAME_DIR OUT_DIR REFERENCE_DIR
#
# PLAYER is the game built with its status report (hoshikuzu_e2e). Exits 77
# when a tool is missing, so that a test runner counts the run as skipped.
set -euo pipefail

player=$(realpath "$1") game_dir=$(realpath "$2") out=$3 reference=$4
for tool in Xvfb weston xdotool import compare convert python3; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

# shellcheck source=play_common.sh
. "$(dirname "$0")/play_common.sh"
begin_work wayland

mkdir -p "$out"
new_game_folder "$game_dir"

# The virtual X screen that weston's output window lives on, and the
# compositor: an 800x600 output, so that the game's window fills it unscaled.
start_virtual_screen 1024x768x24
start_weston kiosk-shell.so 800x600 hoshikuzu-test
output=800x600

# Waits for the title and for the game's own picture of it to fill the
# compositor's output (the output lags behind the game's frames, the
# compositor drawing on the CPU as well).
title_shown() {  # [file for the output's screenshot]
  wait_for '[ "$scene" = 0 ] && [ "$phase" = 1 ]' "$hang_limit" "the title"
  settle
  own_picture "$work/title.png"
  until_shown '[ "$(find_picture "$work/title.png")" = "0 0" ]' "$hang_limit" \
    "the title on the compositor's output" $output
  if [ -n "${1:-}" ]; then cp "$work/screen.png" "$1"; fi
}
# Ends the game with SIGTERM; it ends normally, and its window leaves the
# output.
stop_wayland_game() {
  stop_game
  no_decoration_lines
  until_shown '[ -z "$(find_picture "$work/title.png")" ]' "$hang_limit" "the output without the game" $output
}

start_wayland_player HOSHI_SCREENSHOT_DIR="$work/shots"
title_shown "$out/wayland_title.png"

# "初めから" through the compositor's pointer; the hub, parked mouse and all,
# shows as the reference does.
DISPLAY=$x_display xdotool mousemove --sync 650 430 click 1
wait_for '[ "$scene" = 1 ] && [ "$phase" = 1 ]' "$hang_limit" "the hub after a click on the title"
DISPLAY=$x_display xdotool mousemove --sync 600 590
settle
hub_shown() {
  cp "$work/screen.png" "$out/wayland_hub.png"
  hub=$(differing "$reference/hub.png" "$work/screen.png")
  [[ "$hub" =~ ^[0-9]+$ ]] && [ "$hub" -le 2400 ]
}
until_shown hub_shown "$hang_limit" "the hub as the reference shows it (see $out/wayland_hub.png)" $output
echo "hub against the reference: $hub pixels differ"

stop_wayland_game
[ "$(own_lines)" = 0 ] || fail "the game complained: $(grep hoshikuzu-digger "$work/game.log")"

# HOSHI_SOFTWARE_RENDER=1 cannot be followed here: the game says so once and
# shows its picture all the same.
start_wayland_player HOSHI_SOFTWARE_RENDER=1 HOSHI_SCREENSHOT_DIR="$work/shots"
title_shown
stop_wayland_game
[ "$(own_lines)" = 1 ] && grep -q 'HOSHI_SOFTWARE_RENDER=1 cannot be followed' "$work/game.log" ||
  fail "no single notice about HOSHI_SOFTWARE_RENDER=1"

# No way to show a picture at all (no OpenGL for the window): one line and
# status 1, never a loop that shows nothing.
start_wayland_player SDL_VIDEO_EGL_DRIVER=/nonexistent/libEGL.so
wait_end "$game_pid" "$hang_limit" "the game without OpenGL"
[ "$ended" = 1 ] || fail "without OpenGL the game ended with $ended, not 1"
[ "$(own_lines)" = 1 ] || fail "without OpenGL the game did not say why in one line"
no_decoration_lines
echo "1 passed, 0 failed"
