# Ctrl+O pressed while a photo's first drawing renders is kept for the render's end; a photo chosen
# after it is the newer choice. A fresh start with the bee photo enlarged to 24 MP, Ctrl+O once the window has the
# focus, a second for the window to take it (the drawing still renders, no dialog shows), then
# citrus.jpg handed over by a second start, as a file manager's double-click does (a photo dropped
# on the window meanwhile is refused: the drawing's busy box takes no input). The handed-over photo
# must open (its name becomes the window's title) and, once the program takes input, the open
# dialog must not come within 5 s.
trial_register 71 kept-open-key-newer "a kept Ctrl+O yields to a newer choice (a photo handed over)"

kept_open_key_dialog() { [[ -n "$(trial_window "Image Selection")" ]]; }

kept_open_key_newer_try() {
  local try=$1 photo
  mkdir -p "$TRIAL_OUT/photos"
  photo="$TRIAL_OUT/photos/newer-$try.jpg"
  cp "$TRIAL_ROOT/samples/citrus.jpg" "$photo"
  trial_program_stop
  # Large, so that its first drawing outlasts the second the key is given on a quick machine.
  [[ -s "$TRIAL_OUT/photos/bee-large.jpg" ]] ||
    /usr/bin/convert "$TRIAL_ROOT/samples/animal-bee-2mp.jpg" -resize '6000x4000!' -quality 92 "$TRIAL_OUT/photos/bee-large.jpg"
  trial_program_start "$TRIAL_OUT/photos/bee-large.jpg" || return 1
  trial_key ctrl+o
  # Taken by the window as the drawing renders: kept, no dialog yet. A window still busy with its
  # start would take it after the hand-over, a newer press.
  sleep 1
  if kept_open_key_dialog || trial_program_idle; then
    trial_log "kept-open-key-newer try $try: Ctrl+O did not come during the first drawing"
    trial_shot "$TRIAL_OUT/kept-open-key-newer-$try-not-kept.png"
    trial_program_stop
    return 1
  fi
  trial_action trial_hand_over "$photo" || true
  if ! trial_wait_for 60 trial_program_titled "newer-$try.jpg"; then
    trial_log "kept-open-key-newer try $try: the handed-over photo did not open"
    trial_shot "$TRIAL_OUT/kept-open-key-newer-$try-not-opened.png"
    trial_program_stop
    return 1
  fi
  if ! trial_wait_for 180 trial_program_idle; then
    trial_log "kept-open-key-newer try $try: the program never took input after the photo"
    trial_program_stop
    return 1
  fi
  if trial_wait_for 5 kept_open_key_dialog; then
    trial_log "kept-open-key-newer try $try: the open dialog came after the handed-over photo"
    trial_shot "$TRIAL_OUT/kept-open-key-newer-$try-dialog.png"
    trial_program_stop
    return 1
  fi
  trial_log "kept-open-key-newer try $try: the handed-over photo opened, no dialog"
  trial_program_stop
}

trial_point_kept-open-key-newer() {
  trial_repeat "$1" kept_open_key_newer_try
}
