#!/usr/bin/env bash
# How the game ends when its display goes away under it, and when it is told
# to end:
#  - SIGTERM, SIGINT or SIGHUP to a game whose display works (Wayland and
#    X11): a normal end, status 0, the settings written;
#  - the Wayland compositor ended (SIGTERM, as at log-out) under a running
#    game, thirty times, each time with a fresh weston, at varied moments;
#  - SIGTERM to a game whose compositor does not answer (stopped), so that
#    the game waits on it inside the graphics driver;
#  - the X server dying (SIGKILL) or ended (SIGTERM) under a game on an X
#    display of its own.
# A lost display ends the game with status 1 and one line on stderr,
# "hoshikuzu-digger: ... was lost ..." ("... did not end ..." when the end
# itself hangs); the process is gone, the lock on the game folder let go,
# and the settings file whole: as large as a normal one, or absent only
# where it was absent before. How long each end took is printed; only a hang
# fails (end_limit).
#
#   display_end.sh PLAYER GAME_DIR
#
# PLAYER is the game built with its status report (hoshikuzu_e2e). Exits 77
# when a tool is missing, so that a test runner counts the run as skipped.
set -euo pipefail

player=$(realpath "$1") game_dir=$(realpath "$2")
for tool in Xvfb weston flock; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

# shellcheck source=play_common.sh
. "$(dirname "$0")/play_common.sh"
begin_work display-end
end_limit=30  # s from what should end the game to its end, a hang beyond
new_game_folder "$game_dir"
settings=$work/game/savedata/system.dat

# Seconds since a moment (now_us) as x.xx.
since() {  # start_us
  local d=$(($(now_us) - $1))
  printf '%d.%02d' $((d / 1000000)) $((d % 1000000 / 10000))
}

# Before a run: the settings file of a normal end (1) or none (0); $had
# remembers which.
settings_before() {  # 1 or 0
  had=$1
  if [ "$had" = 1 ]; then cp "$work/normal.dat" "$settings"; else rm -f "$settings"; fi
}

# The game's report stops: it waits on its display for the next frame (no
# new frame for five seconds, which a game merely slowed by a busy machine
# does not go without).
stalled() {
  status
  if [ "$frames" != "${last_frames:-}" ]; then
    last_frames=$frames last_change=$SECONDS
    return 1
  fi
  [ $((SECONDS - last_change)) -ge 5 ]
}

# The game ends normally on SIGNAL while its display works.
normal_end() {  # signal what
  settings_before 0
  wait_for '[ "$scene" = 0 ] && [ "$phase" = 1 ]' "$hang_limit" "the title ($2)"
  settle 10
  local t0
  t0=$(now_us)
  kill -"$1" "$game_pid"
  wait_end "$game_pid" "$hang_limit" "the game after SIG$1 ($2)"
  echo "$2, SIG$1: the game ended after $(since "$t0") s with status $ended"
  [ "$ended" = 0 ] || fail "$2, SIG$1: the game ended with $ended, not 0"
  [ -s "$settings" ] || fail "$2, SIG$1: no settings file at the end"
  [ "$(own_lines)" = 0 ] || fail "$2, SIG$1: the game complained: $(cat "$work/game.log")"
}

# After a display lost or not answering (the game's end already waited for):
# status 1, stderr one line of the game's own that holds WORDS, the lock on
# the game folder and its save folder let go, the settings file whole.
failed_end() {  # what words
  [ "$ended" = 1 ] || fail "$1: the game ended with $ended, not 1"
  local lines
  lines=$(wc -l <"$work/game.log")
  [ "$lines" = 1 ] && [ "$(own_lines)" = 1 ] && grep -q "$2" "$work/game.log" ||
    fail "$1: not one line that says \"$2\" on stderr, but $lines: $(cat "$work/game.log")"
  echo "  it said: $(cat "$work/game.log")"
  flock -n "$work/game" true && flock -n "$work/game/savedata" true || fail "$1: the game folder is still locked"
  if [ -e "$settings" ]; then
    local size
    size=$(stat -c %s "$settings")
    [ "$size" = "$normal_size" ] || fail "$1: the settings file has $size bytes, a whole one $normal_size"
  elif [ "$had" = 1 ]; then
    fail "$1: the settings file is gone"
  fi
}

start_virtual_screen 1024x768x24

# ---- A working display: SIGTERM and SIGINT end the game normally ----
start_weston kiosk-shell.so 800x600 hoshikuzu-end-0
start_wayland_player
normal_end TERM "Wayland"
no_decoration_lines
cp "$settings" "$work/normal.dat"
normal_size=$(stat -c %s "$settings")
start_wayland_player
normal_end INT "Wayland"
no_decoration_lines
start_x_player
normal_end INT "X11"
start_x_player
normal_end HUP "X11"                            # the terminal it was started from closed
kill -TERM "$weston_pid"
wait_end "$weston_pid" "$hang_limit" "weston"

# ---- The compositor ends under the game ----
for run in $(seq 30); do
  start_weston kiosk-shell.so 800x600 "hoshikuzu-end-$run"
  settings_before $((run % 2))
  start_wayland_player
  case $((run % 3)) in
    1) moment="its first frames"
       wait_for '[ -s "$work/status" ]' "$hang_limit" "the first frames" ;;
    2) moment="the title"
       wait_for '[ "$scene" = 0 ] && [ "$phase" = 1 ]' "$hang_limit" "the title" ;;
    0) moment="the title and $((4 * run)) frames more"
       wait_for '[ "$scene" = 0 ] && [ "$phase" = 1 ]' "$hang_limit" "the title"
       settle $((4 * run)) ;;
  esac
  t0=$(now_us)
  kill -TERM "$weston_pid"
  wait_end "$game_pid" "$end_limit" "the game after its compositor ended (run $run)"
  echo "run $run, the compositor ended at $moment: the game ended after $(since "$t0") s"
  failed_end "run $run (the compositor ended at $moment)" "was lost"
  no_decoration_lines
  wait_end "$weston_pid" "$hang_limit" "weston (run $run)"
done

# ---- The compositor stopped: SIGTERM still ends the game ----
start_weston kiosk-shell.so 800x600 hoshikuzu-end-stopped
settings_before 1
start_wayland_player
wait_for '[ "$scene" = 0 ] && [ "$phase" = 1 ]' "$hang_limit" "the title"
settle 10
kill -STOP "$weston_pid"
wait_until stalled "$hang_limit" "the game to wait on its stopped compositor" "$game_pid"
t0=$(now_us)
kill -TERM "$game_pid"
wait_end "$game_pid" "$end_limit" "the game after SIGTERM, its compositor stopped"
echo "the compositor stopped, SIGTERM: the game ended after $(since "$t0") s"
failed_end "SIGTERM with the compositor stopped" "did not end"
no_decoration_lines
kill -CONT "$weston_pid"
kill -TERM "$weston_pid"
wait_end "$weston_pid" "$hang_limit" "weston after it went on"

# ---- The X server dies under the game, which has a display of its own ----
kill -TERM "$xvfb_pid"
wait_end "$xvfb_pid" "$hang_limit" "the compositors' X server"
for run in 1 2 3 4; do
  start_virtual_screen 800x600x24
  settings_before $((run % 2))
  start_x_player
  if [ $((run % 2)) = 1 ]; then
    how=SIGKILL signal=KILL
    wait_for '[ -s "$work/status" ]' "$hang_limit" "the first frames"
  else
    how=SIGTERM signal=TERM
    wait_for '[ "$scene" = 0 ] && [ "$phase" = 1 ]' "$hang_limit" "the title"
    settle 30
  fi
  t0=$(now_us)
  kill -"$signal" "$xvfb_pid"
  wait_end "$game_pid" "$end_limit" "the game after its X server ended ($how)"
  echo "run $run, the X server ended by $how: the game ended after $(since "$t0") s"
  failed_end "the X server ended by $how" "was lost"
  wait_end "$xvfb_pid" "$hang_limit" "the X server"
done
echo "1 passed, 0 failed"
