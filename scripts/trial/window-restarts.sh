# The window's size and place at every start: resized and moved through the manager, then closed as a
# user closes it (Alt+F4) and started again ten times; each time the window's inside must have the
# size and the place it was given, as the manager reports them.
trial_register 11 window-restarts "the window keeps its size and place over ten restarts"

window_restarts_size=(1200 750)
window_restarts_now() { trial_window_geometry "$TRIAL_WINDOW"; }

window_restarts_try() {
  local try=$1 restart wanted
  trial_program_stop
  trial_program_start || return 1
  # Resized once the start-up is done (the category strip drawn and settled): until then the window
  # takes the size of its content again.
  trial_judge strip "$TRIAL_WINDOW" >/dev/null || { trial_log "window-restarts try $try: no strip"; return 1; }
  trial_action trial_place_window "${window_restarts_size[@]}" 300 200
  wanted="300 200 ${window_restarts_size[*]}"
  if ! trial_wait_for 30 eval '[[ "$(window_restarts_now)" == "$wanted" ]]'; then
    trial_log "window-restarts try $try: the window is at $(window_restarts_now), not $wanted"
    return 1
  fi
  sleep 1
  for restart in $(seq 10); do
    trial_close_and_start_again window-restarts "$try" || return 1
    if ! trial_window_stays_at "$wanted" 2; then
      trial_log "window-restarts try $try: restart $restart brought the window at $trial_window_now, not $wanted"
      trial_shot "$TRIAL_OUT/window-restarts-$try-$restart.png"
      return 1
    fi
  done
  trial_shot "$TRIAL_OUT/window-restarts-$try-last.png"
}

trial_point_window-restarts() {
  trial_repeat "$1" window_restarts_try
}
