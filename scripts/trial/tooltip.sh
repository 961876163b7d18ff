# A toolbar button's tooltip shows while the pointer rests on it and is gone once the pointer left
# the window: in one jump through each edge in turn, every fifth time in 20-pixel steps and every
# third time while another client holds a pointer grab.
trial_register 1 tooltip "a toolbar tooltip leaves with the pointer"

tooltip_try() {
  local try=$1
  if [[ -z "$TRIAL_WINDOW" ]] || ! kill -0 "$trial_program_pid" 2>/dev/null; then
    trial_program_stop
    trial_program_start || return 1
  fi
  local x y w h
  read -r x y w h < <(trial_window_geometry "$TRIAL_WINDOW")
  # The Get Photo button, the toolbar's first.
  local over_x=$((x + 40)) over_y=$((y + 45))
  trial_move "$over_x" "$over_y"
  sleep 2.5
  # A hand resting on a button is never quite still: the pointer moves by a pixel now and then.
  if ! trial_wait_for 5 eval '[[ -n "$(trial_window tooltip)" ]]'; then
    trial_move $((over_x + 1)) $((over_y + 1))
  fi
  if ! trial_wait_for 10 eval '[[ -n "$(trial_window tooltip)" ]]'; then
    trial_log "tooltip try $try: no tooltip on the button"
    trial_shot "$TRIAL_OUT/tooltip-$try-none.png"
    return 1
  fi
  local to_x to_y
  case $((try % 4)) in
    0) to_x=$((x + 40)) to_y=$((y - 40)) ;;
    1) to_x=$((x - 30)) to_y=$((y + 45)) ;;
    2) to_x=$((x + w + 30)) to_y=$((y + 45)) ;;
    3) to_x=$((x + 40)) to_y=$((y + h + 30)) ;;
  esac
  if ((try % 5 == 0)); then
    local i steps
    steps=$(python3 -c "import math; print(max(1, math.ceil(math.hypot($to_x - $over_x, $to_y - $over_y) / 20)))")
    for ((i = 1; i <= steps; ++i)); do
      trial_move $((over_x + (to_x - over_x) * i / steps)) $((over_y + (to_y - over_y) * i / steps))
      sleep 0.02
    done
  elif ((try % 3 == 0)); then
    trial_grabbed_move "$to_x" "$to_y"
  else
    trial_move "$to_x" "$to_y"
  fi
  # Looked at as a user does, a while later, for two seconds: a tip hidden and shown again is still
  # there for the user.
  sleep 3.5
  local check
  for check in $(seq 20); do
    if [[ -n "$(trial_window tooltip)" ]]; then
      trial_log "tooltip try $try: the tip is still shown with the pointer at $to_x,$to_y"
      trial_shot "$TRIAL_OUT/tooltip-$try-stays.png"
      return 1
    fi
    sleep 0.1
  done
}

trial_point_tooltip() {
  trial_repeat "$1" tooltip_try
}
