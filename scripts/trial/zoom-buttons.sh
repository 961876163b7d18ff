# The toolbar's zoom buttons on an opened photo: once its drawing shows and the program takes input,
# one click on the magnifier + makes the picture larger on the screen, then one click on - makes it
# smaller again (every fifth try on a freshly started program). Judged by how many times larger the
# picture shows in the document view than before the click (screen-judge zoom-factor), which a click
# that does not zoom leaves at 1, whatever the zoom was before.
trial_register 14 zoom-buttons "each click on the toolbar's zoom buttons zooms the picture in or out"

zoom_buttons_factor=1

# Whether the settled view shows the picture larger (in) or smaller (out) than the view's PNG BEFORE;
# keeps the view in FILE. A step of the zoom table is a third or more; from this photo fitted into
# the window, the first step in is some 15 %.
zoom_buttons_zoomed() {
  zoom_buttons_factor=$(trial_judge zoom-factor "$TRIAL_WINDOW" "$2" "$3") || return 1
  if [[ $1 == in ]]; then
    awk -v f="$zoom_buttons_factor" 'BEGIN { exit !(f > 1.05) }'
  else
    awk -v f="$zoom_buttons_factor" 'BEGIN { exit !(f < 0.95) }'
  fi
}

# Clicks the button at window x X (the toolbar's row), then rests the pointer on the toolbar's empty
# middle, off the picture and the buttons.
zoom_buttons_click() {
  local x y w h
  read -r x y w h < <(trial_window_geometry "$TRIAL_WINDOW")
  trial_click $((x + $1)) $((y + 45))
  trial_move $((x + 700)) $((y + 45))
}

zoom_buttons_try() {
  local try=$1 prefix="$TRIAL_OUT/zoom-buttons-$1"
  # Every fifth try on a fresh program, its first drawing just made.
  if [[ -z "$TRIAL_WINDOW" ]] || ! kill -0 "$trial_program_pid" 2>/dev/null || ((try % 5 == 1)); then
    trial_program_stop
    trial_program_start "$TRIAL_ROOT/samples/citrus.jpg" || return 1
  fi
  # The buttons take clicks once the drawing is made.
  if ! trial_wait_for 180 trial_program_idle; then
    trial_log "zoom-buttons try $try: the program never took input"
    trial_program_stop
    return 1
  fi
  local x y w h
  read -r x y w h < <(trial_window_geometry "$TRIAL_WINDOW")
  trial_move $((x + 700)) $((y + 45))
  if ! trial_judge view "$TRIAL_WINDOW" "$prefix-before.png"; then
    trial_log "zoom-buttons try $try: the view never settled"
    trial_program_stop
    return 1
  fi
  # The tool buttons sit around the window's middle: + 120 pixels left of it, - 60 right.
  trial_action zoom_buttons_click $((w / 2 - 120))
  if ! trial_wait_for 20 zoom_buttons_zoomed in "$prefix-before.png" "$prefix-in.png"; then
    trial_log "zoom-buttons try $try: after + the picture shows $zoom_buttons_factor times as large"
    trial_shot "$prefix-in-screen.png"
    return 1
  fi
  local larger=$zoom_buttons_factor
  trial_action zoom_buttons_click $((w / 2 + 60))
  if ! trial_wait_for 20 zoom_buttons_zoomed out "$prefix-in.png" "$prefix-out.png"; then
    trial_log "zoom-buttons try $try: after - the picture shows $zoom_buttons_factor times as large as after +"
    trial_shot "$prefix-out-screen.png"
    return 1
  fi
  trial_log "zoom-buttons try $try: the picture shows $larger times as large after +, then $zoom_buttons_factor times that after -"
  rm -f "$prefix-before.png" "$prefix-in.png" "$prefix-out.png"
}

trial_point_zoom-buttons() {
  trial_repeat "$1" zoom_buttons_try
}
