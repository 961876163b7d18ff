# The window's place after maximised restarts: resized and moved through the manager, then ten times
# maximised (a double click on its title bar), closed as a user closes it (Alt+F4), started again
# (it comes back maximised) and restored (a double click again); each time the restored window's
# inside must have the size and the place it was given, as the manager reports them.
trial_register 12 window-maximised-restarts "the window keeps its place over ten maximised restarts"

window_maximised_size=(1200 750)
window_maximised_now() { trial_window_geometry "$TRIAL_WINDOW"; }
window_maximised_wide() { (($(window_maximised_now | cut -d' ' -f3) > window_maximised_size[0] + 200)); }

# A double click on the middle of the title bar, which the manager answers by maximising the window
# or by restoring a maximised one.
window_maximised_toggle() {
  local x y w
  read -r x y w _ < <(window_maximised_now)
  xdotool mousemove $((x + w / 2)) $((y - 10)) click --repeat 2 --delay 80 1
}

window_maximised_try() {
  local try=$1 restart wanted
  trial_program_stop
  trial_program_start || return 1
  # Resized once the start-up is done (the category strip drawn and settled): until then the window
  # takes the size of its content again.
  trial_judge strip "$TRIAL_WINDOW" >/dev/null || { trial_log "window-maximised-restarts try $try: no strip"; return 1; }
  trial_place_window "${window_maximised_size[@]}" 300 200
  wanted="300 200 ${window_maximised_size[*]}"
  if ! trial_wait_for 30 eval '[[ "$(window_maximised_now)" == "$wanted" ]]'; then
    trial_log "window-maximised-restarts try $try: the window is at $(window_maximised_now), not $wanted"
    return 1
  fi
  sleep 1
  for restart in $(seq 10); do
    trial_action window_maximised_toggle
    if ! trial_wait_for 30 window_maximised_wide; then
      trial_log "window-maximised-restarts try $try: restart $restart: the window was not maximised"
      trial_shot "$TRIAL_OUT/window-maximised-restarts-$try-$restart-maximise.png"
      return 1
    fi
    trial_close_and_start_again window-maximised-restarts "$try" || return 1
    if ! trial_wait_for 30 window_maximised_wide; then
      trial_log "window-maximised-restarts try $try: restart $restart brought the window at $(window_maximised_now), not maximised"
      trial_shot "$TRIAL_OUT/window-maximised-restarts-$try-$restart-start.png"
      return 1
    fi
    window_maximised_toggle
    if ! trial_window_stays_at "$wanted" 1; then
      trial_log "window-maximised-restarts try $try: restart $restart restored the window at $trial_window_now, not $wanted"
      trial_shot "$TRIAL_OUT/window-maximised-restarts-$try-$restart.png"
      return 1
    fi
  done
  trial_shot "$TRIAL_OUT/window-maximised-restarts-$try-last.png"
}

trial_point_window-maximised-restarts() {
  trial_repeat "$1" window_maximised_try
}
