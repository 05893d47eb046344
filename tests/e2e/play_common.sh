# Shell helpers shared by the scripts that play the game on a virtual screen
# (sourced, not run). They expect $work (the script's scratch folder), and set
# or use $game_pid (the game's process) and $win (its X window).

# Starts Xvfb with the given screen (WxHxD) for at most LIMIT seconds and sets
# x_display; the server's process goes into xvfb_pid.
start_virtual_screen() {  # screen limit
  exec 3>"$work/display"
  timeout -k 5 "$2" Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  exec 3>&-
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
  [ -s "$work/display" ] || fail "the virtual screen did not start"
  x_display=":$(head -n1 "$work/display")"
}

# The game's report (see play_reporter_main.cpp): scene, machine phase, stage
# phase, stage sub-step, x and y of a safe closed cell, money, first glove
# owned, glove slot, consumable kinds owned, frame count.
status() {
  read -r scene phase stage_phase sub_step cell_x cell_y money glove_owned glove_slot consumables frames \
    2>/dev/null <"$work/status" || true
}

# Waits until the shell condition holds after a status read (limit in s).
wait_for() {  # condition [limit] [what]
  local cond=$1 limit=${2:-20} what=${3:-$1}
  local end=$((SECONDS + limit))
  while [ $SECONDS -lt $end ]; do
    kill -0 "$game_pid" 2>/dev/null || fail "the game ended early ($(tail -n 20 "$work/game.log" 2>/dev/null))"
    status
    if eval "$cond"; then return 0; fi
    sleep 0.05
  done
  fail "timed out waiting for $what"
}

# Waits for a few more frames to be presented.
settle() {  # [frames]
  status
  local target=$((frames + ${1:-20}))
  wait_for '[ "${frames:-0}" -ge '$target' ]' 20 "frames"
}

click() {  # x y [button]
  xdotool mousemove --window "$win" --sync "$1" "$2" click "${3:-1}"
  sleep 0.06
}
