#!/usr/bin/env bash
# A fullscreen window that the player then maximises still covers the whole
# output. weston's desktop shell, when its Super+Shift+M maximises a window
# that Super+Shift+F made fullscreen, keeps it fullscreen but asks for the
# size of its work area (the output less the panel) and fills the rest with
# its own colour; the game asks for fullscreen once more and gets the whole
# output. The game runs with only WAYLAND_DISPLAY set, on a 1280x800 output
# (the picture is pillarboxed: black columns left and right, the picture
# from the top row to the bottom one).
#
#   wayland_fullscreen_maximised.sh PLAYER GAME_DIR
#
# PLAYER is the game built with its status report (hoshikuzu_e2e), GAME_DIR
# the built game folder. Exits 77 when a tool is missing, so that a test
# runner counts the run as skipped.
set -euo pipefail

player=$(realpath "$1") game_dir=$(realpath "$2")
for tool in Xvfb weston xdotool import convert; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

# shellcheck source=play_common.sh
. "$(dirname "$0")/play_common.sh"
begin_work wayland-max

new_game_folder "$game_dir"

out_w=1280 out_h=800
start_virtual_screen ${out_w}x${out_h}x24
start_weston desktop-shell.so ${out_w}x${out_h} hoshikuzu-max-test
# The protocol trace tells what the compositor asked the window for.
start_wayland_player WAYLAND_DEBUG=1

# Whether the compositor has configured the window with this size and number
# of states (4 bytes each), e.g. "1280, 768, array\[12\]".
configured() { grep -q "xdg_toplevel@[0-9]*\.configure($1)" "$work/game.log"; }

# Rows at the top and the bottom of $work/screen.png that are one colour
# from the output's left edge to its right one: the compositor's fill around
# a window smaller than the output. The game's own black columns never cover
# a whole row.
uniform_rows() {
  local y rows=''
  for y in 0 1 $((out_h - 2)) $((out_h - 1)); do
    [ "$(convert "$work/screen.png" -crop ${out_w}x1+0+$y +repage -unique-colors -format '%w' info:)" = 1 ] &&
      rows="$rows $y"
  done
  echo "${rows# }"
}
covered() { rows=$(uniform_rows); [ -z "$rows" ]; }

wait_for '[ "$scene" = 0 ] && [ "$phase" = 1 ]' "$hang_limit" "the title"
settle
# The keys go to weston's window (the one under the pointer), and weston
# gives them to the window it activated: the game's.
DISPLAY=$x_display xdotool mousemove --sync $((out_w / 2)) $((out_h / 2))

DISPLAY=$x_display xdotool key super+shift+f
wait_until "configured '$out_w, $out_h, array\\[8\\]'" "$hang_limit" "the fullscreen window" "$game_pid"
settle 10
until_shown covered "$hang_limit" "the fullscreen game over the whole output" ${out_w}x${out_h}

# Maximised while fullscreen: the compositor asks for less than the output
# (its work area, with the fullscreen, maximised and activated states).
DISPLAY=$x_display xdotool key super+shift+m
wait_until "configured '[0-9]*, [0-9]*, array\\[12\\]'" "$hang_limit" "the maximised fullscreen window" "$game_pid"
settle 10
until_shown covered "$hang_limit" "the maximised fullscreen game over the whole output" ${out_w}x${out_h}
# And it stays so.
settle 30
DISPLAY=$x_display import -window root -crop ${out_w}x${out_h}+0+0 +repage "$work/screen.png"
covered || fail "fullscreen and maximised, rows $rows of the output are one colour again"
echo "fullscreen and maximised: the game covers the whole ${out_w}x${out_h} output"

kill -TERM "$game_pid"
wait_end "$game_pid" "$hang_limit" "the game after SIGTERM"
[ "$ended" = 0 ] || fail "the game exited with $ended"
[ "$(own_lines)" = 0 ] || fail "the game complained: $(grep '^hoshikuzu-digger: ' "$work/game.log")"
echo "1 passed, 0 failed"
