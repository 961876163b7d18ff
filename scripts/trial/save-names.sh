# Names the save dialog must not take as they are, typed with a PNG photo open (PNG preselected):
# odd tries type "Mr. Smith portrait" (a dot inside, no picture ending), which must be saved as
# "Mr. Smith portrait.png"; even tries "weird-N.bmp" (a type the program does not write), which must
# bring the "Cannot Save Image" alert down over the top of the window (the area there settles
# unlike before the save, and its OK button takes it away again) and write no file.
trial_register 15 save-names "a name without a picture ending takes the chosen type; one of a type not written is refused aloud"

save_names_folder() { echo "$TRIAL_OUT/save-names"; }

# The area the alert drops into, on the screen: "X Y W H" across the middle of the window's top,
# in the tool bar above the picture (the preview drawn again after a save may differ by a few
# pixels).
save_names_alert_area() {
  local x y w h
  read -r x y w h < <(trial_window_geometry "$TRIAL_WINDOW")
  echo $((x + w / 2 - 280)) $((y + 40)) 560 40
}

save_names_dialog_shown() { [[ -n "$(trial_window "Save Image Location")" ]]; }
save_names_dialog_gone() { [[ -z "$(trial_window "Save Image Location")" ]]; }
save_names_written() { [[ -s "$1" ]]; }
save_names_as_before() {
  local area
  read -r -a area < <(save_names_alert_area)
  trial_judge as-before "${area[@]}" "$1"
}
save_names_settled() {
  local x y w h
  read -r x y w h < <(trial_window_geometry "$TRIAL_WINDOW")
  trial_judge settled "$TRIAL_WINDOW" $((w / 2 - 280)) 40 560 40
}

save_names_try() {
  local try=$1 folder
  folder=$(save_names_folder)
  mkdir -p "$folder"
  if [[ -z "$TRIAL_WINDOW" ]] || ! kill -0 "$trial_program_pid" 2>/dev/null; then
    trial_program_stop
    cp "$TRIAL_ROOT/samples/portrait-astronaut.png" "$TRIAL_OUT/photo.png"
    trial_program_start "$TRIAL_OUT/photo.png" || return 1
  fi
  trial_move 5 5
  xdotool windowactivate --sync "$TRIAL_WINDOW" 2>/dev/null || true
  if ! trial_wait_for 180 trial_program_idle; then
    trial_log "save-names try $try: the program never took input"
    trial_program_stop
    return 1
  fi
  local before="$TRIAL_OUT/save-names-$try-before.png"
  trial_shot "$before"

  trial_key ctrl+s
  if ! trial_wait_for 60 save_names_dialog_shown; then
    trial_log "save-names try $try: the save dialog did not open"
    trial_program_stop
    return 1
  fi
  # The dialog takes the keys once it holds the focus (file-dialog's point checks that part).
  sleep 2
  local typed expected
  if ((try % 2 == 1)); then
    typed="$folder/Mr. Smith portrait" expected="$folder/Mr. Smith portrait.png"
    rm -f "$expected"
  else
    typed="$folder/weird-$try.bmp" expected=""
  fi
  trial_action trial_type "$typed"
  trial_action trial_key Return
  if ! trial_wait_for 30 save_names_dialog_gone; then
    trial_log "save-names try $try: the dialog stayed open after '$typed'"
    trial_shot "$TRIAL_OUT/save-names-$try-dialog.png"
    trial_program_stop
    return 1
  fi

  if [[ -n "$expected" ]]; then
    if ! trial_wait_for 120 save_names_written "$expected"; then
      trial_log "save-names try $try: no '$expected' (the folder holds: $(ls "$folder" | tr '\n' '|'))"
      trial_shot "$TRIAL_OUT/save-names-$try-after.png"
      trial_program_stop
      return 1
    fi
    rm -f "$before"
    return 0
  fi

  # The render runs first, then the alert drops in and stays: the area settles unlike before.
  if ! save_names_settled || save_names_as_before "$before"; then
    trial_log "save-names try $try: no alert came down over the window"
    trial_shot "$TRIAL_OUT/save-names-$try-after.png"
    trial_program_stop
    return 1
  fi
  local written=0
  if compgen -G "$folder/weird-$try*" >/dev/null; then
    trial_log "save-names try $try: something was written: $(ls "$folder" | tr '\n' '|')"
    written=1
  fi
  trial_shot "$TRIAL_OUT/save-names-$try-alert.png"
  # Its OK button, in the middle below the message, takes it away.
  local x y w h
  read -r x y w h < <(trial_window_geometry "$TRIAL_WINDOW")
  trial_click $((x + w / 2)) $((y + 168))
  trial_move 5 5
  if ! trial_wait_for 30 save_names_as_before "$before"; then
    trial_log "save-names try $try: the alert did not go with its OK button"
    trial_shot "$TRIAL_OUT/save-names-$try-ok.png"
    trial_program_stop
    return 1
  fi
  [[ $written -eq 0 ]] || return 1
  rm -f "$TRIAL_OUT/save-names-$try-alert.png" "$before"
}

trial_point_save-names() {
  trial_repeat "$1" save_names_try
}
