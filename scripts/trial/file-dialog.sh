# The open and save dialogs as a user meets them: once the program takes input, one press of Ctrl+O
# or Ctrl+S opens one (a press not taken fails the try), a wait of 2.5 s, Escape closes it; opened
# again, a full path typed and one Return opens the photo (its name becomes the window's title) or
# saves the drawing (the file appears). Odd tries open, even ones save.
trial_register 2 file-dialog "typed text reaches the file name field of the open and save dialogs"

file_dialog_title() {
  if (($1 % 2 == 1)); then echo "Image Selection"; else echo "Save Image Location"; fi
}

file_dialog_shown() { [[ -n "$(trial_window "$1")" ]]; }
file_dialog_gone() { [[ -z "$(trial_window "$1")" ]]; }
file_exists_whole() { [[ -s "$1" ]]; }

# Presses the key once the program takes input (while it draws it shows so and takes no command),
# and waits for the dialog.
file_dialog_open() {
  if ! trial_wait_for 180 trial_program_idle; then
    trial_log "file-dialog: the program never took input"
    return 1
  fi
  # A press that comes as a render begins (the photo opened by the last try) is taken once it is
  # done: taken late, not lost.
  trial_action trial_key "$1"
  trial_wait_for 180 file_dialog_shown "$2" && return 0
  trial_log "file-dialog: '$2' did not open on the first press"
  trial_shot "$TRIAL_OUT/file-dialog-$3-press.png"
  return 1
}

file_dialog_try() {
  local try=$1 title key
  title=$(file_dialog_title "$try")
  if (($1 % 2 == 1)); then key=ctrl+o; else key=ctrl+s; fi
  if [[ -z "$TRIAL_WINDOW" ]] || ! kill -0 "$trial_program_pid" 2>/dev/null; then
    trial_program_stop
    trial_program_start "$TRIAL_ROOT/samples/citrus.jpg" || return 1
  fi
  # The pointer stays off the dialog, as a typing user's does.
  trial_move 5 5
  xdotool windowactivate --sync "$TRIAL_WINDOW" 2>/dev/null || true

  file_dialog_open "$key" "$title" "$try" || { trial_program_stop; return 1; }
  sleep 2.5
  trial_action trial_key Escape
  if ! trial_wait_for 5 file_dialog_gone "$title"; then
    trial_log "file-dialog try $try: Escape left '$title' open"
    trial_shot "$TRIAL_OUT/file-dialog-$try-escape.png"
    trial_program_stop
    return 1
  fi

  file_dialog_open "$key" "$title" "$try" || { trial_program_stop; return 1; }
  sleep 2.5
  local target
  if ((try % 2 == 1)); then
    target="$TRIAL_OUT/photos/photo-$try.jpg"
    mkdir -p "$TRIAL_OUT/photos"
    cp "$TRIAL_ROOT/samples/citrus.jpg" "$target"
  else
    target="$TRIAL_OUT/drawings/drawing-$try.png"
    mkdir -p "$TRIAL_OUT/drawings"
  fi
  trial_action trial_type "$target"
  trial_action trial_key Return
  local reached
  if ((try % 2 == 1)); then
    trial_wait_for 30 eval '[[ -n "$(trial_window "photo-$try.jpg")" ]]' && reached=1
  else
    trial_wait_for 30 file_exists_whole "$target" && reached=1
  fi
  if [[ -z "${reached:-}" ]]; then
    trial_log "file-dialog try $try: typing $target and Return did not reach it"
    trial_shot "$TRIAL_OUT/file-dialog-$try-typed.png"
    # A dialog left open is closed for the next try, or the program started again.
    trial_key Escape
    trial_wait_for 5 file_dialog_gone "$title" || trial_program_stop
    return 1
  fi
}

trial_point_file-dialog() {
  trial_repeat "$1" file_dialog_try
}
