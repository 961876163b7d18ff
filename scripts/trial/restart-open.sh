# The open dialog at the first press of Ctrl+O a few seconds after the program came back maximised:
# the window maximised by the manager, closed as a user closes it (Alt+F4) and started again, then
# 8 s later, with the window focused and no click in it, one press of Ctrl+O.
trial_register 9 restart-open "Ctrl+O opens the open dialog soon after a maximised restart"

restart_open_width() { trial_window_geometry "$TRIAL_WINDOW" | cut -d' ' -f3; }
restart_open_shown() { [[ -n "$(trial_window "Image Selection")" ]]; }

restart_open_try() {
  local try=$1 x y w h normal
  trial_program_stop
  trial_program_start || return 1
  read -r x y w h < <(trial_window_geometry "$TRIAL_WINDOW")
  normal=$w
  xdotool mousemove $((x + w / 2)) $((y - 10)) click --repeat 2 --delay 80 1
  if ! trial_wait_for 30 eval '(( $(restart_open_width) > normal + 200 ))'; then
    trial_log "restart-open try $try: the window was not maximised"
    return 1
  fi
  # The pointer out of the window, which the manager's Alt+F4 closes.
  trial_move 5 5
  trial_close_and_start_again restart-open "$try" || return 1
  if ! trial_wait_for 30 eval '(( $(restart_open_width) > normal + 200 ))'; then
    trial_log "restart-open try $try: the window came back $(restart_open_width) wide, $normal before"
    return 1
  fi
  sleep 8
  local focus
  focus=$(xdotool getwindowfocus 2>/dev/null || true)
  trial_action trial_key ctrl+o
  if ! trial_wait_for 30 restart_open_shown; then
    trial_log "restart-open try $try: Ctrl+O opened nothing (focus on $focus, the window $TRIAL_WINDOW)"
    trial_shot "$TRIAL_OUT/restart-open-$try-nothing.png"
    # What a user then did: a click in the window, and Ctrl+O again.
    read -r x y w h < <(trial_window_geometry "$TRIAL_WINDOW")
    trial_click $((x + 700)) $((y + 45))
    trial_key ctrl+o
    if trial_wait_for 30 restart_open_shown; then
      trial_log "restart-open try $try: after a click it opened"
    fi
    return 1
  fi
}

trial_point_restart-open() {
  trial_repeat "$1" restart_open_try
}
