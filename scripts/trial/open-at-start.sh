# Ctrl+O as a user presses it right after the window comes up: a fresh start, odd tries with a photo
# on the command line (whose first drawing then renders behind its busy box), even tries without;
# once the window shows its title and has the focus, after 0, 0.5, 1 or 2 s (by turns), one press of
# Ctrl+O. The open dialog must come up (once the drawing is done, at the latest) and close at Escape.
trial_register 57 open-at-start "Ctrl+O right after the window comes up opens the open dialog"

open_at_start_shown() { [[ -n "$(trial_window "Image Selection")" ]]; }

open_at_start_try() {
  local try=$1 delays=(0 0.5 1 2) delay args=() focus
  delay=${delays[$(((try - 1) / 2 % 4))]}
  ((try % 2 == 1)) && args=("$TRIAL_ROOT/samples/citrus.jpg")
  trial_program_stop
  # Returns once the main window is up, titled and focused.
  trial_program_start "${args[@]}" || return 1
  sleep "$delay"
  focus=$(xdotool getwindowfocus 2>/dev/null || true)
  trial_action trial_key ctrl+o
  # A drawing at load takes a while: the dialog comes once it is done.
  if ! trial_wait_for 60 open_at_start_shown; then
    trial_log "open-at-start try $try (${args[*]:-no photo}, ${delay} s): Ctrl+O opened nothing" \
      "(focus on $focus, the window $TRIAL_WINDOW)"
    trial_shot "$TRIAL_OUT/open-at-start-$try-nothing.png"
    trial_program_stop
    return 1
  fi
  trial_key Escape
  if ! trial_wait_for 10 eval '! open_at_start_shown'; then
    trial_log "open-at-start try $try: Escape left the dialog open"
    trial_shot "$TRIAL_OUT/open-at-start-$try-escape.png"
    trial_program_stop
    return 1
  fi
  trial_program_stop
}

trial_point_open-at-start() {
  trial_repeat "$1" open_at_start_try
}
