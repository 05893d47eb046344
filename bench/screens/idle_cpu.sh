#!/usr/bin/env bash
# The CPU that the game takes while it stands idle on each of its screens, on
# the player's path: a real X window on a virtual screen, no variable set but
# DISPLAY and SDL_AUDIODRIVER=dummy (and the status report's and the
# screenshots' folders). A figure, not a test: it varies with the machine's load.
#
#   idle_cpu.sh PLAYER GAME_DIR OUT_DIR [SECONDS] [SAVE_DIR]
#
# PLAYER is the game built with its status report (hoshikuzu_e2e), GAME_DIR
# the built game folder (its data.pkd is used). For every screen it prints
# "<screen> <cpu %>" (utime + stime of the process over SECONDS of wall time,
# default 5) and saves the screen's F12 screenshot as OUT_DIR/<screen>.png.
#
# Without SAVE_DIR it first plays a new game's first stage to make a save
# and keeps it in OUT_DIR/save; with SAVE_DIR it continues the save found
# there, so that the home screens show the same things from run to run.
set -euo pipefail

player=$(realpath "$1") game_dir=$(realpath "$2") out=$(realpath -m "$3") span=${4:-5} save_dir=${5:-}
mkdir -p "$out"
# shellcheck source=../../tests/e2e/play_common.sh
. "$(dirname "$0")/../../tests/e2e/play_common.sh"
begin_work idle

mkdir -p "$work/shots"
new_game_folder "$game_dir"

start_virtual_screen 1024x768x24
export DISPLAY=$x_display

cpu_ticks() { awk '{print $14 + $15}' "/proc/$game_pid/stat"; }

# measure NAME [X Y]: the mouse at rest (parked at the bottom middle unless
# given), a second to settle, then SECONDS of CPU; then the screenshot.
measure() {
  local name=$1 x=${2:-600} y=${3:-590}
  xdotool mousemove --window "$win" --sync "$x" "$y"
  settle 10
  sleep 1
  local t0 t1
  t0=$(cpu_ticks)
  sleep "$span"
  t1=$(cpu_ticks)
  local hz
  hz=$(getconf CLK_TCK)
  awk -v n="$name" -v d=$((t1 - t0)) -v hz="$hz" -v s="$span" 'BEGIN { printf "%-18s %5.1f\n", n, d * 100 / hz / s }'
  own_picture "$out/$name.png"
}

# Only DISPLAY and SDL_AUDIODRIVER=dummy, and the report's and the
# screenshots' folders.
start_idle_game() { start_game -i HOSHI_SCREENSHOT_DIR="$work/shots"; }

# Opens safe cells until the stage is cleared; measures the stage after four.
play_stage() {  # [name of the stage in play]
  clear_stage "${1:+measure $1 600 20}"
}

# Opens cells row by row over the board until a bomb goes off.
hit_bomb() {
  wait_for '[ "$scene" = 2 ] && [ "$phase" = 1 ] && [ "$stage_phase" = 0 ]' "$hang_limit" "the stage"
  local y x
  for y in $(seq 10 20 590); do
    for x in $(seq 10 20 390); do
      status
      [ "$stage_phase" = 0 ] || break 2
      click "$x" "$y"
    done
  done
  wait_for '[ "$stage_phase" = 2 ]' "$hang_limit" "the bomb"
  click 600 20                                  # ends the flash
  wait_for '[ "$stage_phase" = 2 ] && [ "$sub_step" = 1 ]' "$hang_limit" "the failed screen"
}

if [ -z "$save_dir" ]; then
  start_idle_game
  click 650 430                                 # "初めから"
  wait_for '[ "$scene" = 1 ] && [ "$phase" = 1 ]' "$hang_limit" "the hub"
  settle 5
  click 250 200
  settle 5
  click 100 30
  play_stage
  click 400 300 3
  wait_for '[ "$scene" = 1 ] && [ "$phase" = 1 ]' "$hang_limit" "the hub after the stage"
  settle 30
  stop_game
  mkdir -p "$out/save"
  cp "$work/game/savedata/"* "$out/save/"
  save_dir=$out/save
fi
cp "$save_dir"/* "$work/game/savedata/"

start_idle_game
measure title
click 650 470                                   # "続きから"
wait_for '[ "$scene" = 1 ] && [ "$phase" = 1 ]' "$hang_limit" "the hub"
measure hub
click 250 200
measure stage_select
measure stage_select_row 100 30
click 100 30                                    # a cleared row asks for the mode
measure mode_dialog
click 400 300 3
settle 5
click 768 568
settle 5
click 400 200
measure equipment
click 76 80
measure equipment_picker 600 590
click 600 590 3
settle 5
click 768 568
settle 5
click 550 200
measure shop
click 768 568
settle 5
click 250 400
measure net_ranking
click 768 568
settle 5
click 400 400
measure data
click 254 300
measure data_items
click 400 300 3; settle 5
click 400 300
measure data_monsters
click 400 300 3; settle 5
click 546 300
measure data_titles
click 400 300 3; settle 5
click 768 568
settle 5
click 550 400
measure system
click 768 568
settle 5
click 250 200
settle 5
click 100 30
settle 5
click 260 300                                   # "ノーマル"
play_stage stage
measure result
click 400 300 3
wait_for '[ "$scene" = 1 ] && [ "$phase" = 1 ]' "$hang_limit" "the hub after the stage"
settle 5
click 100 30
settle 5
click 260 300
hit_bomb
measure miss
stop_game
