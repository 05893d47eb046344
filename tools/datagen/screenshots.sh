#!/usr/bin/env bash
# Takes the README screenshots: the title, and the first stage after a few
# clicks, from a built game folder, in a private X server (Xvfb).
#
#   tools/datagen/screenshots.sh <built game folder> <output folder>
#
# Needs xvfb-run, xdotool and ImageMagick's import. The game runs on a copy
# of the folder with an empty savedata/, so no save file is touched.
set -euo pipefail

if [ "${1:-}" != "--inside" ]; then
  game=$(cd "$1" && pwd)
  out=$(mkdir -p "$2" && cd "$2" && pwd)
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  cp -r "$game"/. "$work"/
  rm -rf "$work/savedata" && mkdir "$work/savedata"
  exec xvfb-run -a -s "-screen 0 800x600x24" "$0" --inside "$work" "$out"
fi

work=$2
out=$3
cd "$work"
SDL_AUDIODRIVER=dummy timeout 40 ./hoshikuzu >/dev/null 2>&1 &
game=$!

click() {  # x y [wait]
  xdotool mousemove "$1" "$2"
  sleep 0.3
  xdotool click 1
  sleep "${3:-1}"
}

sleep 3
xdotool mousemove 640 440   # hover the menu so its flag shows
sleep 1.5
import -window root "$out/title.png"

click 650 420 1.5    # 初めから
click 250 200 1.5    # stage select
click 100 30 2.5     # the first stage starts in normal mode
click 200 300 1.5    # the first opening click
click 40 40 0.8
click 360 560 0.8
click 40 560 0.8
# Flags on a few closed cells: each charges an attack, which calls a monster in.
for at in "20 20" "380 20" "20 580" "380 580"; do
  xdotool mousemove $at
  sleep 0.2
  xdotool click 3
  sleep 0.2
done
xdotool mousemove 200 200
sleep 1.5
import -window root "$out/stage.png"

kill "$game" 2>/dev/null || true
wait "$game" 2>/dev/null || true
