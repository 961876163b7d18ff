# A quit asked for while a picture is saved (Ctrl+Q, or the window's close button, during the
# "Saving..." render before the save dialog asks where): it ends the program only once the picture
# is written. quit-failed-save names a place that cannot be written (a path under a regular file,
# which stops root too, unlike a read-only folder; or a ".bmp" name) on alternate tries: the program
# must still run seconds later, its window shown with the "Cannot Save Image" alert down over its
# top and no file written; the alert's OK takes it away and a quit then ends the program with
# status 0. quit-save-written names a writable place: the program must end with status 0, the
# drawing written whole at the photo's size. Tries alternate Ctrl+Q with the close button.
trial_register 27 quit-failed-save "a quit during a save that fails leaves the program open, the alert saying why"
trial_register 28 quit-save-written "a quit during a save ends the program once the drawing is written whole"

quit_save_folder() { echo "$TRIAL_OUT/quit-save"; }

# The photo, twice the sample's size so the render lasts long enough to quit during it.
quit_save_prepare() {
  local folder
  folder=$(quit_save_folder)
  mkdir -p "$folder"
  command -v identify >/dev/null || { echo "trial: ImageMagick is missing (apt-get install imagemagick)" >&2; return 1; }
  quit_save_photo="$folder/citrus-large.jpg"
  [[ -s "$quit_save_photo" ]] || convert "$TRIAL_ROOT/samples/citrus.jpg" -resize 200% -quality 92 "$quit_save_photo"
  quit_save_size=$(identify -format '%w %h' "$quit_save_photo")
  # Nothing can be made under a regular file.
  : >"$folder/afile"
}

# Ctrl+Q on two tries of four, the close button of the manager's title bar on the others.
quit_save_means() { if (((($1 - 1) / 2) % 2 == 0)); then echo key; else echo button; fi; }

quit_save_quit() {
  if [[ $1 == key ]]; then
    trial_key ctrl+q
    return
  fi
  local x y w h top
  read -r x y w h < <(trial_window_geometry "$TRIAL_WINDOW")
  top=$(xprop -id "$TRIAL_WINDOW" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g' | awk '{print $3}')
  trial_click $((x + w - 10)) $((y - top / 2))
  trial_move 5 5
}

# The area the alert drops into, as save-names judges it: across the middle of the window's top.
quit_save_alert_area() {
  local x y w h
  read -r x y w h < <(trial_window_geometry "$TRIAL_WINDOW")
  echo $((x + w / 2 - 280)) $((y + 40)) 560 40
}
quit_save_as_before() {
  local area
  read -r -a area < <(quit_save_alert_area)
  trial_judge as-before "${area[@]}" "$1"
}
quit_save_alert_down() {
  local x y w h
  ! quit_save_as_before "$1" || return 1
  read -r x y w h < <(trial_window_geometry "$TRIAL_WINDOW")
  trial_judge settled "$TRIAL_WINDOW" $((w / 2 - 280)) 40 560 40
}
quit_save_alert_or_end() { ! quit_save_running || quit_save_alert_down "$1" 2>/dev/null; }
quit_save_dialog_shown() { [[ -n "$(trial_window "Save Image Location")" ]]; }
quit_save_dialog_gone() { [[ -z "$(trial_window "Save Image Location")" ]]; }
quit_save_busy() { ! trial_program_idle; }
quit_save_running() { kill -0 "$trial_program_pid" 2>/dev/null; }
quit_save_window_shown() {
  xdotool search --onlyvisible --pid "$trial_program_pid" 2>/dev/null | grep -qx "$TRIAL_WINDOW"
}

# The photo open and idle, the alert's area as it is then in $quit_save_before.
quit_save_start() {
  local try=$1
  trial_program_stop
  trial_program_start "$quit_save_photo" || return 1
  trial_move 5 5
  if ! trial_wait_for 300 trial_program_idle; then
    trial_log "$TRIAL_POINT try $try: the program never took input"
    return 1
  fi
  quit_save_before="$TRIAL_OUT/$TRIAL_POINT-$try-before.png"
  trial_shot "$quit_save_before"
}

# Ctrl+S, the quit (the point's action) once the render shows, then the name typed into the save
# dialog once it comes.
quit_save_save_and_quit() {
  local try=$1 means=$2 typed=$3
  xdotool windowactivate --sync "$TRIAL_WINDOW" 2>/dev/null || true
  trial_key ctrl+s
  if ! trial_wait_for 60 quit_save_busy; then
    trial_log "$TRIAL_POINT try $try: Ctrl+S started no render"
    return 1
  fi
  trial_action quit_save_quit "$means"
  if quit_save_dialog_shown; then
    trial_log "$TRIAL_POINT try $try: the render had ended before the quit; a longer one is needed"
    return 1
  fi
  if ! trial_wait_for 600 quit_save_dialog_shown; then
    trial_log "$TRIAL_POINT try $try: the save dialog did not come (running: $(quit_save_running && echo yes || echo no))"
    trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-dialog.png"
    return 1
  fi
  # The dialog takes the keys once it holds the focus (file-dialog's point checks that part).
  sleep 2
  trial_type "$typed"
  trial_key Return
  if ! trial_wait_for 60 quit_save_dialog_gone; then
    trial_log "$TRIAL_POINT try $try: the dialog stayed open after '$typed'"
    trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-dialog.png"
    return 1
  fi
}

quit_failed_save_try() {
  local try=$1 folder means typed
  folder=$(quit_save_folder)
  means=$(quit_save_means "$try")
  if ((try % 2 == 1)); then typed="$folder/afile/drawing-$try.png"; else typed="$folder/drawing-$try.bmp"; fi
  quit_save_start "$try" || return 1
  quit_save_save_and_quit "$try" "$means" "$typed" || return 1
  trial_log "$TRIAL_POINT try $try: quit by $means${TRIAL_WITHOUT_ACTIONS:+ (left out)} during the render, then '$typed'"

  local named=$SECONDS
  if ! trial_wait_for 120 quit_save_alert_or_end "$quit_save_before" || ! quit_save_running; then
    if quit_save_running; then
      trial_log "$TRIAL_POINT try $try: no alert came down"
      trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-after.png"
    else
      local status=0
      wait "$trial_program_pid" 2>/dev/null || status=$?
      trial_program_pid="" TRIAL_WINDOW=""
      local written
      written=$(cd "$folder" && ls -d drawing-"$try"* afile/* 2>/dev/null | tr '\n' ' ')
      trial_log "$TRIAL_POINT try $try: the program ended (status $status) within $((SECONDS - named)) s of the name," \
        "${written:+written: }${written:-nothing written}"
    fi
    return 1
  fi
  # A quit that went on would have ended the program within two seconds.
  sleep 5
  local alert="$TRIAL_OUT/$TRIAL_POINT-$try-alert.png" failed=""
  trial_shot "$alert"
  if ! quit_save_running; then
    trial_log "$TRIAL_POINT try $try: the program ended after the failed save"
    return 1
  fi
  quit_save_window_shown || failed+=" its window is not shown;"
  ! quit_save_as_before "$quit_save_before" || failed+=" the alert went by itself;"
  if [[ ! -f "$folder/afile" || -s "$folder/afile" ]] || compgen -G "$folder/drawing-$try*" >/dev/null; then
    failed+=" something was written: $(ls "$folder" | tr '\n' '|');"
  fi
  if [[ -n "$failed" ]]; then
    trial_log "$TRIAL_POINT try $try:$failed see $alert"
    return 1
  fi

  # The alert's OK, in the middle below the message, takes it away; then a quit as usual.
  local x y w h
  read -r x y w h < <(trial_window_geometry "$TRIAL_WINDOW")
  trial_click $((x + w / 2)) $((y + 168))
  trial_move 5 5
  if ! trial_wait_for 30 quit_save_as_before "$quit_save_before"; then
    trial_log "$TRIAL_POINT try $try: the alert did not go with its OK button"
    trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-ok.png"
    return 1
  fi
  xdotool windowactivate --sync "$TRIAL_WINDOW" 2>/dev/null || true
  trial_action quit_save_quit "$means"
  trial_program_ended "$try" "the quit after the alert" 60 || return 1
  # One picture of the alert stays to look at.
  ((try == 1)) || rm -f "$alert"
  rm -f "$quit_save_before"
}

quit_save_written_try() {
  local try=$1 folder means target ending
  folder=$(quit_save_folder)
  means=$(quit_save_means "$try")
  if ((try % 2 == 1)); then ending=png; else ending=jpg; fi
  target="$folder/drawing-$try.$ending"
  rm -f "$target"
  quit_save_start "$try" || return 1
  quit_save_save_and_quit "$try" "$means" "$target" || return 1
  trial_program_ended "$try" "a quit by $means during the save" 120 || return 1
  local size
  size=$(identify -format '%w %h' "$target" 2>/dev/null || true)
  if [[ "$size" != "$quit_save_size" ]] || ! convert -regard-warnings "$target" null: 2>/dev/null; then
    trial_log "$TRIAL_POINT try $try: the drawing is '$size', not whole at $quit_save_size"
    return 1
  fi
  rm -f "$target" "$quit_save_before"
}

trial_point_quit-failed-save() {
  quit_save_prepare || { trial_result 0 "$1"; return; }
  trial_repeat "$1" quit_failed_save_try
}

trial_point_quit-save-written() {
  quit_save_prepare || { trial_result 0 "$1"; return; }
  trial_repeat "$1" quit_save_written_try
}
