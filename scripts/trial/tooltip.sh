# A toolbar button's tooltip shows while the pointer rests on it and is gone once the pointer left
# the window: in one jump through each edge in turn, every fifth time in 20-pixel steps and every
# third time while another client holds a pointer grab. Judged from the pixels where the tip was: they
# must show again what they showed before the tip came (a tip's window unmapped while its picture
# stays on the screen is still there for a user).
trial_register 1 tooltip "a toolbar tooltip leaves with the pointer"

tooltip_try() {
  local try=$1
  if [[ -z "$TRIAL_WINDOW" ]] || ! kill -0 "$trial_program_pid" 2>/dev/null; then
    trial_program_stop
    trial_program_start || return 1
  fi
  local x y w h
  read -r x y w h < <(trial_window_geometry "$TRIAL_WINDOW")
  # The screen before the tip, with the pointer off the window.
  local before="$TRIAL_OUT/tooltip-$try-before.png"
  trial_move 1919 1079
  sleep 0.5
  trial_shot "$before"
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
  local tip_x tip_y tip_w tip_h
  read -r tip_x tip_y tip_w tip_h < <(trial_window_geometry "$(trial_window tooltip)")
  if ! trial_wait_for 5 eval '! trial_judge as-before $tip_x $tip_y $tip_w $tip_h "$before"'; then
    trial_log "tooltip try $try: the tip's window is up, its picture not"
    trial_shot "$TRIAL_OUT/tooltip-$try-unseen.png"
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
      trial_action trial_move $((over_x + (to_x - over_x) * i / steps)) $((over_y + (to_y - over_y) * i / steps))
      sleep 0.02
    done
  elif ((try % 3 == 0)); then
    trial_action trial_grabbed_move "$to_x" "$to_y"
  else
    trial_action trial_move "$to_x" "$to_y"
  fi
  # Looked at as a user does, a while later, for two seconds: a tip hidden and shown again is still
  # there for the user.
  sleep 3.5
  local check
  for check in $(seq 10); do
    if ! trial_judge as-before "$tip_x" "$tip_y" "$tip_w" "$tip_h" "$before"; then
      trial_log "tooltip try $try: the tip's picture (at $tip_x,$tip_y ${tip_w}x$tip_h) is still on the screen" \
        "with the pointer at $to_x,$to_y; its window $([[ -n "$(trial_window tooltip)" ]] && echo shows || echo is gone)"
      trial_shot "$TRIAL_OUT/tooltip-$try-stays.png"
      # The next try's picture before the tip must not hold this one's.
      trial_program_stop
      return 1
    fi
    sleep 0.2
  done
  rm -f "$before"
}

trial_point_tooltip() {
  trial_repeat "$1" tooltip_try
}
