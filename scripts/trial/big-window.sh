# A window kept larger than the screen: the place a maximised window of an 8K screen leaves
# (7680 x 4320), or one far larger and off the screen (-5000 -5000 99999 99999), stored in the
# settings before the program starts with the citrus photo. The window must come up on the screen,
# as wide as it, with no crash box, and show the photo's drawing in its document view: wide, in
# colour and larger than the view of a window of the first start could show it.
trial_register 44 big-window "a window saved larger than the screen starts on it and shows the photo"

big_window_states=("0 0 7680 4320" "-5000 -5000 99999 99999")
big_window_screen=(1920 1080)

big_window_try() {
  local try=$1 state x y w h shown px py pw ph share ground
  state=${big_window_states[$(((try - 1) % ${#big_window_states[@]}))]}
  trial_program_stop
  trial_new_home
  trial_action trial_keep_window_state "$state"
  trial_log "big-window try $try: a start with $state"
  trial_start_settled "big-window-$try" "$TRIAL_ROOT/samples/citrus.jpg" || return 1
  read -r x y w h < <(trial_window_geometry "$TRIAL_WINDOW")
  if ((x < 0 || y < 0 || x + w > big_window_screen[0] || y + h > big_window_screen[1] || w < big_window_screen[0] - 20)); then
    trial_log "big-window try $try ($state): the window's inside is at $x $y $w $h, not across the screen"
    trial_shot "$TRIAL_OUT/big-window-$try-place.png"
    return 1
  fi
  # The document view: below the tool strip, left of the right column, above the preset browser.
  shown=$(trial_judge picture "$TRIAL_WINDOW" 0 87 $((w - 256)) $((h - 227)) "$TRIAL_OUT/big-window-$try-view.png" || true)
  read -r px py pw ph share ground <<<"$shown"
  if [[ -z "$ground" ]] || ((pw < 1000 || pw * 100 < ph * 135)) ||
    [[ "$(awk -v s="$share" 'BEGIN { print (s > 0.3) }')" != 1 ]]; then
    trial_log "big-window try $try ($state): the view does not show the photo's drawing large (${shown:-nothing settled})"
    trial_shot "$TRIAL_OUT/big-window-$try-view-screen.png"
    return 1
  fi
  trial_log "big-window try $try ($state): the window's inside is at $x $y $w $h, the view shows $shown"
  ((try == 1)) && trial_shot "$TRIAL_OUT/big-window-$try-screen.png"
  rm -f "$TRIAL_OUT/big-window-$try-view.png"
}

trial_point_big-window() {
  trial_repeat "$1" big_window_try
}
