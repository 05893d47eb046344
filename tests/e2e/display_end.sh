#!/usr/bin/env bash
# How the game ends when it is told to end, when its window is closed and
# when its display goes away under it:
#  - SIGTERM, SIGINT or SIGHUP to a game whose display works (Wayland and
#    X11), one at a time and in the pairs that one event sends (a terminal
#    closing: SIGHUP twice; a session stopped: SIGTERM then SIGHUP), and its
#    X window closed as a window manager closes it: a normal end, status 0,
#    nothing on stderr, the settings written at the end;
#  - the Wayland compositor ended (SIGTERM, as at log-out) under a running
#    game, thirty times, each time with a fresh weston, at varied moments,
#    and ten times within the game's first 0.6 s;
#  - SIGTERM to a game seen waiting for good inside a flip on its stopped
#    compositor;
#  - the X server dying (SIGKILL) or ended (SIGTERM) under a game on an X
#    display of its own, also with the X display handled as on a libX11
#    older than 1.7.
# A lost display ends the game with status 1 and one line on stderr,
# "hoshikuzu-digger: ... was lost ..." (on a stopped compositor "... its
# display does not answer ..."); the process is gone, the lock on the game
# folder let go, and the settings file whole, and written at the end where
# the game was past its start. The settings file's time is set far back
# before each end, so that "written" means written by that end (the game
# writes a default one at its start). How long each end took is printed;
# only a hang fails (end_limit).
#
#   display_end.sh PLAYER GAME_DIR X_CLOSE_WINDOW
#
# PLAYER is the game built with its status report (hoshikuzu_e2e);
# X_CLOSE_WINDOW the program that asks an X window to close. Exits 77 when a
# tool is missing, so that a test runner counts the run as skipped.
set -euo pipefail

player=$(realpath "$1") game_dir=$(realpath "$2") x_close=$(realpath "$3")
for tool in Xvfb weston flock xdotool ss; do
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

# Whether a signal waits for the game to take it.
signal_pending() {
  [ -e "/proc/$game_pid/status" ] &&
    awk '/^(SigPnd|ShdPnd):/ && $2 !~ /^0+$/ { p = 1 } END { exit !p }' "/proc/$game_pid/status"
}

# Whether the game is inside a flip.
in_flip() {
  local begun ended
  read -r begun ended 2>/dev/null <"$work/status.flip" || return 1
  [ $((10#$begun)) -gt $((10#$ended)) ]
}
# Whether the game waits on its stopped compositor for good: the compositor
# stopped, the game inside a flip, its thread waiting in the kernel with no
# time limit (poll, or ppoll without a timeout), and nothing from the
# compositor left unread on its sockets.
waits_on_stopped_compositor() {
  grep -q '^State:[[:space:]]*T' "/proc/$weston_pid/status" || return 1
  in_flip || return 1
  local nr fds n limit rest
  read -r nr fds n limit rest 2>/dev/null <"/proc/$game_pid/syscall" || return 1
  { [ "$nr" = 7 ] && { [ "$limit" = 0xffffffff ] || [ "$limit" = 0xffffffffffffffff ]; }; } ||
    { [ "$nr" = 271 ] && [ "$limit" = 0x0 ]; } || return 1
  ss -x -p | awk -v who="pid=$game_pid," 'index($0, who) { seen = 1; if ($3 != 0) unread = 1 }
    END { exit !(seen && !unread) }'
}

# The game ends normally on SIGNALS (sent back to back), or when its X window
# is closed (CLOSE), while its display works: status 0, nothing on stderr,
# the settings written at the end.
normal_end() {  # signals|CLOSE what
  local previous=none
  wait_for '[ "$scene" = 0 ] && [ "$phase" = 1 ]' "$hang_limit" "the title ($2)"
  settle 10
  age_settings
  local t0 sig
  t0=$(now_us)
  if [ "$1" = CLOSE ]; then
    win=$(DISPLAY=$x_display timeout "$hang_limit" xdotool search --sync --onlyvisible --classname \
      "$(basename "$player")" | head -n1 || true)
    [ -n "$win" ] || fail "$2: no game window"
    DISPLAY=$x_display "$x_close" "$win" || fail "$2: the window could not be asked to close"
  else
    # Each signal is sent once the one before has been taken, so that two of
    # a kind arrive as two (the system keeps one of a kind pending).
    for sig in $1; do
      wait_until '! signal_pending' "$hang_limit" "the game to take SIG$previous ($2)"
      kill -"$sig" "$game_pid"
      previous=$sig
    done
  fi
  wait_end "$game_pid" "$hang_limit" "the game after $1 ($2)"
  echo "$2, $1: the game ended after $(since "$t0") s with status $ended"
  [ "$ended" = 0 ] || fail "$2, $1: the game ended with $ended, not 0"
  written_at_end || fail "$2, $1: the settings were not written at the end"
  [ ! -s "$work/game.log" ] || fail "$2, $1: the game said something: $(cat "$work/game.log")"
}

# After a display lost or not answering (the game's end already waited for):
# status 1, stderr one line of the game's own that matches the pattern
# WORDS (grep -E), the lock on the game folder and its save folder let go,
# the settings file whole, and written at the end where WRITTEN is 1.
failed_end() {  # what words written
  [ "$ended" = 1 ] || fail "$1: the game ended with $ended, not 1"
  local lines
  lines=$(wc -l <"$work/game.log")
  [ "$lines" = 1 ] && [ "$(own_lines)" = 1 ] && grep -qE "$2" "$work/game.log" ||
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
  if [ "$3" = 1 ]; then written_at_end || fail "$1: the settings were not written at the end"; fi
}

start_virtual_screen 1024x768x24

# ---- A working display: the signals, alone and in pairs, end the game normally ----
start_weston kiosk-shell.so 800x600 hoshikuzu-end-0
settings_before 0
start_wayland_player
normal_end TERM "Wayland"
no_decoration_lines
cp "$settings" "$work/normal.dat"
normal_size=$(stat -c %s "$settings")
for signals in INT "HUP HUP" "TERM HUP"; do
  start_wayland_player
  normal_end "$signals" "Wayland"
  no_decoration_lines
done
for signals in INT HUP "HUP HUP" "TERM HUP" CLOSE; do
  start_x_player
  normal_end "$signals" "X11"
done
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
  age_settings
  t0=$(now_us)
  kill -TERM "$weston_pid"
  wait_end "$game_pid" "$end_limit" "the game after its compositor ended (run $run)"
  echo "run $run, the compositor ended at $moment: the game ended after $(since "$t0") s"
  failed_end "run $run (the compositor ended at $moment)" "was lost" 1
  no_decoration_lines
  wait_end "$weston_pid" "$hang_limit" "weston (run $run)"
done

# ---- The compositor ends while the game starts ----
# At any moment of the first 0.6 s: before the game connects (it cannot
# open the display), while SDL sets up (the connection is lost), or once it
# runs. Whichever, one line and status 1, the lock let go.
for run in $(seq 10); do
  start_weston kiosk-shell.so 800x600 "hoshikuzu-start-$run"
  settings_before 1
  start_wayland_player
  moment=0.$(printf '%03d' $((RANDOM % 600)))
  sleep "$moment"  # (the moment of the end, not a wait for anything)
  t0=$(now_us)
  kill -TERM "$weston_pid"
  wait_end "$game_pid" "$end_limit" "the game after its compositor ended in its start (run $run)"
  echo "start run $run, the compositor ended ${moment} s after the start: the game ended after $(since "$t0") s"
  failed_end "start run $run (the compositor ended ${moment} s after the start)" \
    "was lost|could not be opened \(no compositor runs on it\)" 0
  no_decoration_lines
  wait_end "$weston_pid" "$hang_limit" "weston (start run $run)"
done

# ---- The compositor stopped: SIGTERM still ends the game ----
# Sent once the game is seen waiting inside a flip for an answer the stopped
# compositor never gives: the game is ended after the display's grace, not
# at the last resort.
start_weston kiosk-shell.so 800x600 hoshikuzu-end-stopped
settings_before 1
start_wayland_player
wait_for '[ "$scene" = 0 ] && [ "$phase" = 1 ]' "$hang_limit" "the title"
settle 10
kill -STOP "$weston_pid"
wait_until waits_on_stopped_compositor "$hang_limit" "the game to wait inside a flip on its stopped compositor" \
  "$game_pid"
t0=$(now_us)
kill -TERM "$game_pid"
wait_end "$game_pid" "$end_limit" "the game after SIGTERM, its compositor stopped"
echo "the compositor stopped, SIGTERM: the game ended after $(since "$t0") s"
failed_end "SIGTERM with the compositor stopped" "did not end within 2 s of the request to end \(its display does not answer\)" 0
no_decoration_lines
kill -CONT "$weston_pid"
kill -TERM "$weston_pid"
wait_end "$weston_pid" "$hang_limit" "weston after it went on"

# ---- The X server dies under the game, which has a display of its own ----
# Runs 5 and 6 handle the display as on a libX11 older than 1.7, where the
# game ends from Xlib's handler, its settings written first.
kill -TERM "$xvfb_pid"
wait_end "$xvfb_pid" "$hang_limit" "the compositors' X server"
for run in 1 2 3 4 5 6; do
  start_virtual_screen 800x600x24
  settings_before $((run % 2))
  xlib=''
  if [ "$run" -ge 5 ]; then xlib=" (libX11 as before 1.7)"; start_x_player HOSHI_E2E_OLD_XLIB=1
  else start_x_player; fi
  if [ $((run % 2)) = 1 ]; then
    how=SIGKILL signal=KILL
    wait_for '[ -s "$work/status" ]' "$hang_limit" "the first frames"
  else
    how=SIGTERM signal=TERM
    wait_for '[ "$scene" = 0 ] && [ "$phase" = 1 ]' "$hang_limit" "the title"
    settle 30
  fi
  age_settings
  t0=$(now_us)
  kill -"$signal" "$xvfb_pid"
  wait_end "$game_pid" "$end_limit" "the game after its X server ended ($how$xlib)"
  echo "run $run, the X server ended by $how$xlib: the game ended after $(since "$t0") s"
  failed_end "the X server ended by $how$xlib" "was lost" 1
  wait_end "$xvfb_pid" "$hang_limit" "the X server"
done
echo "1 passed, 0 failed"
