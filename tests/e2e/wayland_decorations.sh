#!/usr/bin/env bash
# The game's window in a Wayland compositor that leaves the decorations to
# its clients (weston's desktop shell): the window has a title bar with its
# buttons, drawn by the decorations library's plugin, and a click on the
# bar's close button ends the game normally (status 0, settings written).
# The desktop shell places the window where it likes: the game's own picture
# (its F12 screenshot) is looked up on the output, and the bar right above it.
#
#   wayland_decorations.sh PLAYER GAME_DIR OUT_DIR
#
# PLAYER is the game built with its status report (hoshikuzu_e2e). Exits 77
# when a tool is missing, so that a test runner counts the run as skipped.
set -euo pipefail

player=$(realpath "$1") game_dir=$(realpath "$2") out=$3
for tool in Xvfb weston xdotool import convert python3; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

# shellcheck source=play_common.sh
. "$(dirname "$0")/play_common.sh"
begin_work decorations

mkdir -p "$out"
new_game_folder "$game_dir"

# An output larger than the window with its bar, below the shell's panel.
start_virtual_screen 1024x768x24
start_weston desktop-shell.so 1024x768 hoshikuzu-desktop
output=1024x768

start_wayland_player HOSHI_SCREENSHOT_DIR="$work/shots"
wait_for '[ "$scene" = 0 ] && [ "$phase" = 1 ]' "$hang_limit" "the title"
no_decoration_lines                             # a plugin missing says so at the start
settle
own_picture "$work/title.png"

# The game's picture on the output, and the bar above it (both in one
# screenshot: the output may show the window before it shows its picture).
window_shown() {
  at=$(find_picture "$work/title.png")
  [ -n "$at" ] || return 1
  bar=$(python3 "$(dirname "$0")/title_bar.py" "$work/screen.ppm" $at 800) || return 1
}
until_shown window_shown "$hang_limit" \
  "the game's picture with a title bar above it (see $out/wayland_desktop.png)" $output
cp "$work/screen.png" "$out/wayland_desktop.png"
read -r bar_height buttons close_x close_y <<<"$bar"
echo "the game's picture at ${at/ /,}; above it a title bar $bar_height px high with $buttons buttons," \
  "the close button at $close_x,$close_y"
[ "$buttons" -ge 3 ] || fail "the title bar has $buttons buttons, not minimise, maximise and close"

# The close button ends the game as its window's close does.
rm -f "$work/game/savedata/system.dat"
DISPLAY=$x_display xdotool mousemove --sync "$close_x" "$close_y" click 1
wait_end "$game_pid" "$hang_limit" "the game after a click on its close button"
[ "$ended" = 0 ] || fail "after a click on the close button the game ended with $ended"
[ -s "$work/game/savedata/system.dat" ] || fail "no settings file after a click on the close button"
[ "$(own_lines)" = 0 ] || fail "the game complained: $(grep hoshikuzu-digger "$work/game.log")"
no_decoration_lines
echo "1 passed, 0 failed"
