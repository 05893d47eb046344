# Shell helpers shared by the scripts that play the game on a virtual screen
# (sourced, not run). begin_work sets up $work (the script's scratch folder);
# the others set or use $player (the game's program), $game_pid (the game's
# process), $win (its X window, empty in a Wayland compositor), $x_display
# and, under a compositor, $socket.
#
# Every wait waits for a condition: the game's status, a picture on the
# screen, a process's end. Its time limit only catches a hang, and is
# generous, as the machine may be busy with other work.

# How long a wait may last before it counts as a hang (s): far beyond what
# the slowest step needs on two cores shared with other busy processes.
hang_limit=120

# The scratch folder and its clean-up: at the script's exit the game and
# every process in $pids are ended (SIGKILL for any that has not ended 20 s
# after SIGTERM) and the folder is removed.
begin_work() {  # name
  work=$(mktemp -d "${TMPDIR:-/tmp}/hoshikuzu-$1.XXXXXX")
  pids=() game_pid='' win='' x_display='' socket=''
  trap end_work EXIT
}
end_work() {
  local p end=$((SECONDS + 20))
  # The game first: it must not see its display go away.
  for p in $game_pid "${pids[@]}"; do
    kill -CONT "$p" 2>/dev/null || true
    kill -TERM "$p" 2>/dev/null || true
    while running "$p" && [ $SECONDS -lt $end ]; do sleep 0.05; done
    kill -KILL "$p" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  rm -rf "$work"
}

# A fresh game folder, $work/game: the built game's data and an empty save
# folder.
new_game_folder() {  # game_dir
  mkdir -p "$work/game/savedata"
  cp "$1/data.pkd" "$work/game/"
}

fail() {
  echo "FAILED: $*" >&2
  [ -f "$work/status" ] && echo "last status: $(cat "$work/status")" >&2
  local log
  for log in game weston; do
    [ -s "$work/$log.log" ] && { echo "--- $log:"; tail -n 20 "$work/$log.log"; } >&2
  done
  # Where a game that still runs stands (a hang shows in its threads' stacks).
  if [ -n "$game_pid" ] && running "$game_pid" && command -v gdb >/dev/null; then
    echo "--- the game's threads:" >&2
    timeout 120 gdb -p "$game_pid" -batch -ex 'thread apply all bt 30' 2>&1 | grep -E '^(#|Thread)' | head -n 200 >&2
  fi
  exit 1
}

# Whether a process started by this script still runs (bash reaps its
# children as they end).
running() { kill -0 "$1" 2>/dev/null; }

# Microseconds of the wall clock.
now_us() { echo "${EPOCHREALTIME/./}"; }

# Waits until the shell condition holds (limit in s; the condition is
# evaluated at least once). With PID, fails as soon as that process has ended.
wait_until() {  # condition limit what [pid]
  local end=$((SECONDS + $2))
  while :; do
    if [ -n "${4:-}" ] && ! running "$4"; then
      if [ "$4" = "$game_pid" ]; then fail "the game ended early, waiting for $3"; fi
      fail "a process ended early, waiting for $3"
    fi
    if eval "$1"; then return 0; fi
    [ $SECONDS -lt $end ] || fail "timed out after $2 s waiting for $3"
    sleep 0.05
  done
}

# Waits until a process of this script has ended (limit in s) and sets
# $ended to its exit status.
wait_end() {  # pid limit what
  wait_until '! running '"$1" "$2" "the end of $3"
  ended=0
  wait "$1" || ended=$?
  # Ended and reaped: its number may go to another process now.
  local p kept=()
  for p in "${pids[@]}"; do [ "$p" = "$1" ] || kept+=("$p"); done
  pids=("${kept[@]}")
  if [ "$1" = "$game_pid" ]; then game_pid=''; fi
}

# Starts Xvfb with the given screen (WxHxD) and sets x_display; the server's
# process goes into xvfb_pid (and $pids). -noreset: the server stays as it is
# when its last client leaves, so that the next one may connect at once.
start_virtual_screen() {  # screen
  rm -f "$work/display"
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp -noreset >>"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  exec 3>&-
  disown "$xvfb_pid"  # no word from bash when a test kills it
  pids+=("$xvfb_pid")
  wait_until '[ -s "$work/display" ]' "$hang_limit" "the virtual screen" "$xvfb_pid"
  x_display=":$(head -n1 "$work/display")"
}

# Starts weston on the virtual screen: its x11 backend, the given shell, an
# output of the given size, the socket $socket in $work/runtime (a 0700
# folder made here). It must not dim or blank its output while the test
# runs. The process goes into weston_pid (and $pids).
start_weston() {  # shell WxH socket
  mkdir -p "$work/runtime"
  chmod 700 "$work/runtime"
  socket=$3
  rm -f "$work/runtime/$socket"
  DISPLAY=$x_display XDG_RUNTIME_DIR="$work/runtime" \
    weston --backend=x11-backend.so --shell="$1" --idle-time=0 --socket="$socket" \
    --width="${2%x*}" --height="${2#*x}" >>"$work/weston.log" 2>&1 &
  weston_pid=$!
  pids+=("$weston_pid")
  wait_until '[ -S "$work/runtime/$socket" ]' "$hang_limit" "weston's socket" "$weston_pid"
}

# Starts the game in $work/game as a player would: nothing chooses SDL's
# video or render driver or the game's software drawing (only the sound goes
# to SDL's dummy driver, there being no sound device), SIGINT as a terminal
# leaves it. stderr goes to $work/game.log, stdout to $work/game.out. The
# arguments go to env first: options (-i) and settings (VAR=value).
start_player() {  # [env options and settings...]
  rm -f "$work/status"
  (cd "$work/game" && exec env -u SDL_VIDEODRIVER -u SDL_RENDER_DRIVER -u SDL_FRAMEBUFFER_ACCELERATION \
    -u HOSHI_SOFTWARE_RENDER --default-signal=INT "$@" SDL_AUDIODRIVER=dummy HOSHI_E2E_STATUS="$work/status" \
    ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" "$player") >"$work/game.out" 2>"$work/game.log" &
  game_pid=$!
  scene='' frames=0
}
# The game on the virtual X screen, with no Wayland display.
start_x_player() {  # [env options and settings...]
  start_player -u WAYLAND_DISPLAY "$@" DISPLAY="$x_display"
}
# The game in the compositor, with no X display, as in a Wayland session
# without XWayland.
start_wayland_player() {  # [env options and settings...]
  start_player -u DISPLAY "$@" XDG_RUNTIME_DIR="$work/runtime" WAYLAND_DISPLAY="$socket"
}

# The game's report (see play_reporter_main.cpp): scene, machine phase, stage
# phase, stage sub-step, x and y of a safe closed cell, money, first glove
# owned, glove slot, consumable kinds owned, frame count.
status() {
  read -r scene phase stage_phase sub_step cell_x cell_y money glove_owned glove_slot consumables frames \
    2>/dev/null <"$work/status" || true
}

# Waits until the shell condition holds after a status read, while the game
# runs (limit in s).
wait_for() {  # condition [limit] [what]
  wait_until 'status; '"$1" "${2:-$hang_limit}" "${3:-$1}" "$game_pid"
}

# Waits for a few more frames to be presented. The report counts every frame
# but is written at least every fourth: N more reported frames than now are
# at least N - 3 frames presented after this call (with five, the second of
# them wholly made after it).
settle() {  # [frames]
  status
  local target=$((${frames:-0} + ${1:-20}))
  wait_for '[ "${frames:-0}" -ge '$target' ]' "$hang_limit" "frames"
}

# X11: a click in the game's window; returns once the game has made two
# frames after it, so that what follows sees the click's effect.
click() {  # x y [button]
  xdotool mousemove --window "$win" --sync "$1" "$2" click "${3:-1}"
  settle 5
}

# X11: starts the game (start_x_player's arguments) and waits for its title
# and its window, which gets the keyboard.
start_game() {  # [env options and settings...]
  start_x_player "$@"
  wait_for '[ "$scene" = 0 ] && [ "$phase" = 1 ]' "$hang_limit" "the title"
  win=$(timeout "$hang_limit" xdotool search --sync --onlyvisible --classname "$(basename "$player")" |
    head -n1 || true)
  [ -n "$win" ] || fail "no game window"
  timeout "$hang_limit" xdotool windowfocus --sync "$win" || true
}

# Ends the game as the desktop does when its session closes: it ends
# normally and writes its settings file on the way out (the file's time is
# set far back first: the game writes a default one at its start).
stop_game() {
  age_settings
  kill -TERM "$game_pid"
  wait_end "$game_pid" "$hang_limit" "the game after SIGTERM"
  [ "$ended" = 0 ] || fail "the game exited with $ended"
  written_at_end || fail "the settings were not written at exit"
}

# The game's settings file with its time set far back, once the game has
# read it or written its default at the start; written_at_end tells whether
# the end wrote it anew.
age_settings() {
  [ -s "$work/game/savedata/system.dat" ] || fail "no settings file while the game runs"
  touch -d '2001-01-01 00:00:00' "$work/game/savedata/system.dat"
}
written_at_end() {
  [ -s "$work/game/savedata/system.dat" ] && [ "$(stat -c %Y "$work/game/savedata/system.dat")" -gt 978393600 ]
}

# Opens the cells that the report names until the stage is no longer in
# play, and waits for the result; a bomb fails the script. After the fourth
# click, the command AFTER_FOURTH (if given) runs.
clear_stage() {  # [after_fourth]
  wait_for '[ "$scene" = 2 ] && [ "$phase" = 1 ] && [ "$stage_phase" = 0 ]' "$hang_limit" "the stage"
  local clicks=0
  while :; do
    status
    [ "$stage_phase" = 0 ] || break
    [ "$clicks" -lt 400 ] || fail "the stage was not cleared"
    if [ "$sub_step" = 0 ] && [ "$cell_x" != -1 ]; then
      click "$cell_x" "$cell_y"
      clicks=$((clicks + 1))
      if [ "$clicks" = 4 ] && [ -n "${1:-}" ]; then eval "$1"; fi
    else
      wait_for '[ "$stage_phase" != 0 ] || { [ "$sub_step" = 0 ] && [ "$cell_x" != -1 ]; }' "$hang_limit" \
        "a cell to open"
    fi
  done
  [ "$stage_phase" != 2 ] || fail "a bomb went off"
  wait_for '[ "$stage_phase" = 3 ] && [ "$sub_step" = 1 ]' "$hang_limit" "the result"
}

# Whether the file is a whole PNG (its last chunk written).
whole_png() {  # file
  [ "$(tail -c 8 "$1" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = 49454e44ae426082 ]
}

# The game's own picture of this moment: F12 (to the game's window, or under
# a compositor to the focused window through the virtual screen) makes the
# game save it in HOSHI_SCREENSHOT_DIR, which must be $work/shots; it is
# moved to FILE once whole.
own_picture() {  # file
  mkdir -p "$work/shots"
  rm -f "$work/shots"/*.png
  if [ -n "$win" ]; then xdotool key --window "$win" F12; else DISPLAY=$x_display xdotool key F12; fi
  wait_for 'shot=$(ls "$work/shots"/*.png 2>/dev/null | head -n1); [ -n "$shot" ] && whole_png "$shot"' \
    "$hang_limit" "the game's screenshot"
  mv "$shot" "$1"
}

# Takes screenshots of the top-left WxH of the virtual screen (a compositor's
# output) into $work/screen.png until the shell condition holds (limit in s);
# the condition may read the file.
until_shown() {  # condition limit what WxH
  wait_until 'DISPLAY=$x_display import -window root -crop '"$4"'+0+0 +repage "$work/screen.png" && { '"$1"'; }' \
    "$2" "$3"
}

# Pixels of one picture that differ from another's (6 % fuzz): a number, or
# compare's word when the two cannot be compared.
differing() {  # picture picture
  local d
  d=$(compare -metric AE -fuzz 6% "$1" "$2" null: 2>&1 >/dev/null || true)
  echo "${d%% *}"
}

# Where the picture (a PNG) stands on $work/screen.png: "X Y", or nothing.
find_picture() {  # picture
  convert "$work/screen.png" "$work/screen.ppm" && convert "$1" "$work/picture.ppm" &&
    python3 "$(dirname "${BASH_SOURCE[0]}")/find_picture.py" "$work/screen.ppm" "$work/picture.ppm" || true
}

# Lines the game wrote on stderr that start as its own messages do.
own_lines() { grep -c '^hoshikuzu-digger: ' "$work/game.log" || true; }

# Fails when the game's stderr holds a line of the window decorations'
# library (a plugin missing, or any other).
no_decoration_lines() {
  local said
  said=$(grep -i 'libdecor\|plugin director\|No plugins found' "$work/game.log" || true)
  [ -z "$said" ] || fail "the decorations library complained: $said"
}
