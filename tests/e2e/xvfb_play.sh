#!/usr/bin/env bash
# Plays the game on a virtual screen with real mouse events and saves
# screenshots of the title, the hub, every home sub-screen, a stage in play
# and its result. The game draws and presents the way it does for a player:
# nothing chooses SDL's video or render driver or the game's software drawing
# (only the sound goes to SDL's dummy driver, there being no sound device).
#
#   xvfb_play.sh PLAYER GAME_DIR OUT_DIR [REFERENCE_DIR]
#
# PLAYER is the game built with its status report (hoshikuzu_e2e), GAME_DIR
# the built game folder (its data.pkd is copied into a fresh folder), OUT_DIR
# receives the screenshots. With REFERENCE_DIR, a few screenshots are compared
# against the pictures there. Exits 77 when the virtual screen's tools are
# missing, so that a test runner counts the run as skipped.
set -euo pipefail

player=$(realpath "$1") game_dir=$(realpath "$2") out=$3 reference=${4:-}
for tool in Xvfb xdotool import compare; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

# shellcheck source=play_common.sh
. "$(dirname "$0")/play_common.sh"
begin_work xvfb

mkdir -p "$out"
new_game_folder "$game_dir"

# A virtual screen of its own: the server picks a free display number.
start_virtual_screen 1024x768x24
export DISPLAY=$x_display

park() { xdotool mousemove --window "$win" --sync 600 590; }
shot() {  # name [x y]: with the mouse parked, or resting at x y
  if [ $# -ge 3 ]; then xdotool mousemove --window "$win" --sync "$2" "$3"; else park; fi
  settle 10
  import -window "$win" "$out/$1.png"
}

# Clears the stage, then commits the result; the hub comes back at stage
# select.
play_stage() {  # [screenshot names for the play and the result]
  clear_stage "${1:+shot $1}"
  settle 30
  if [ -n "${2:-}" ]; then shot "$2"; fi
  click 400 300 3                               # a right click commits it
  wait_for '[ "$scene" = 1 ] && [ "$phase" = 1 ]' "$hang_limit" "the hub after the stage"
  settle 5
}

# ---- First run: a new game ----
start_game
shot title
click 650 430                                   # "初めから"
wait_for '[ "$scene" = 1 ] && [ "$phase" = 1 ]' "$hang_limit" "the hub"
shot hub

# Stage row 0, cleared, and again in normal mode until the glove is affordable.
click 250 200
shot stage_select_row 100 30                    # the row's details beside the list
click 100 30
play_stage stage result
for _ in 1 2 3 4 5 6 7 8; do
  [ "$money" -ge 120 ] && break
  click 100 30                                  # a cleared row asks for the mode
  click 260 300                                 # "ノーマル"
  play_stage
done
[ "$money" -ge 120 ] || fail "no money for the glove after eight clears"
click 768 568                                   # back to the main menu
settle 5

# The shop: the first glove follows the consumables on sale; buying asks first.
click 550 200
click 100 $((50 + 20 * consumables))
settle 5
click 300 310                                   # "はい"
wait_for '[ "$glove_owned" = 1 ]' "$hang_limit" "the glove bought"
click 768 568
settle 5

# The equipment screen: the glove slot's picker, its second row the glove.
click 400 200
click 76 80
settle 5
click 500 70
wait_for '[ "$glove_slot" = 115 ]' "$hang_limit" "the glove equipped"
click 768 568
settle 5

# Every sub-screen from its picture button, and back with the back button.
names=(stage_select equipment shop net_ranking data system)
for i in 0 1 2 3 4 5; do
  click $((250 + 150 * (i % 3))) $((200 + 200 * (i / 3)))
  shot "${names[$i]}"
  if [ "$i" = 4 ]; then                         # the data screen's lists
    click 254 300; shot data_items; click 400 300 3; settle 5
    click 400 300; shot data_monsters; click 400 300 3; settle 5
  fi
  [ "$i" = 5 ] || { click 768 568; settle 5; }
done

# The system screen's save, after its question. (The save file is made old
# first, so that the new one shows whatever the clock's resolution.)
touch -d @0 "$work/game/savedata/savedata.dat"
click 200 410                                   # "セーブする"
click 300 310                                   # "はい"
wait_for '[ "$(stat -c %Y "$work/game/savedata/savedata.dat")" != 0 ]' "$hang_limit" "the manual save"
saved_money=$money
stop_game

# ---- Second run: the saved game continued ----
start_game
click 650 470                                   # "続きから"
wait_for '[ "$scene" = 1 ] && [ "$phase" = 1 ]' "$hang_limit" "the hub"
settle 5
[ "$money" = "$saved_money" ] || fail "money $money after continuing, $saved_money saved"
[ "$glove_owned" = 1 ] && [ "$glove_slot" = 115 ] || fail "the glove was not kept"
click 400 200
shot continued_equipment
stop_game
echo "screenshots in $out"

if [ -n "$reference" ]; then
  # Screens that show nothing random, against the reference pictures.
  bad=0
  for name in hub stage_select system; do
    diff=$(differing "$reference/$name.png" "$out/$name.png")
    echo "$name: $diff pixels differ"
    if ! [[ "$diff" =~ ^[0-9]+$ ]] || [ "$diff" -gt 2400 ]; then bad=1; fi
  done
  [ "$bad" = 0 ] || fail "screenshots differ from the reference pictures"
fi
echo "1 passed, 0 failed"
