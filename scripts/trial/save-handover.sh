# A photo handed over by later starts (as a double-click in a file manager does) while a save runs:
# a 20-megapixel photo is saved as JPEG with Ctrl+S while a second start hands over another photo
# every second for 15 s. The program must keep running, write the drawing whole at the photo's full
# size, then open the handed-over photo (its name in the window's title), and end on Ctrl+Q with
# status 0. The same with a project handed over between the photos, and during a preset save.
trial_register 16 save-handover "a photo handed over during a save opens once the drawing is written whole"
trial_register 17 save-handover-project "projects and photos handed over during a save open after it, in order"
trial_register 18 save-handover-preset "a photo handed over during a preset save opens once the preset is written"

save_handover_folder() { echo "$TRIAL_OUT/save-handover"; }
save_handover_other() { echo "$(save_handover_folder)/handed-over bee.jpg"; }
save_handover_project() { echo "$(save_handover_folder)/handed-over.hhp"; }

# The large photo, made from a sample at run time (nothing that size is kept in the repository),
# and the two files the later starts hand over.
save_handover_prepare() {
  local folder
  folder=$(save_handover_folder)
  mkdir -p "$folder"
  save_handover_photo="$folder/citrus-20mp.jpg"
  if [[ ! -s "$save_handover_photo" ]]; then
    command -v convert >/dev/null || { echo "trial: ImageMagick's convert is missing (apt-get install imagemagick)" >&2; return 1; }
    convert "$TRIAL_ROOT/samples/citrus.jpg" -resize 5520x -quality 92 "$save_handover_photo"
  fi
  save_handover_size=$(identify -format '%w %h' "$save_handover_photo")
  cp "$TRIAL_ROOT/samples/animal-bee-2mp.jpg" "$(save_handover_other)"
  cp "$TRIAL_ROOT/tests/fuzz/corpus/project_file/current.hhp" "$(save_handover_project)"
}

# Fifteen later starts, one a second, in the background: the photo each time, or (mode project)
# the project between photos, the last one a photo. Each start's status goes to starts.txt.
save_handover_loop=""
save_handover_starts() {
  local mode=$1 log="$TRIAL_HOME/starts.txt"
  : >"$log"
  (
    local i path pids=()
    for i in $(seq 15); do
      path=$(save_handover_other)
      [[ $mode == project && $((i % 2)) -eq 0 ]] && path=$(save_handover_project)
      (
        trial_program_exec "$path" &
        wait $! && echo "start $i: 0" >>"$log" || echo "start $i: $?" >>"$log"
      ) &
      pids+=($!)
      sleep 1
    done
    wait "${pids[@]}"
  ) &
  save_handover_loop=$!
}

save_handover_dialog_shown() { [[ -n "$(trial_window "Save Image Location")" ]]; }
save_handover_dialog_gone() { [[ -z "$(trial_window "Save Image Location")" ]]; }
save_handover_written() { [[ -s "$1" ]]; }
save_handover_titled() {
  xdotool search --all --onlyvisible --pid "$trial_program_pid" --name "^$(basename "$(save_handover_other)")\$" >/dev/null 2>&1
}
# Idle over two looks 3 s apart with the view settled between them: a photo opened next starts its
# own drawing, so one idle look between two opens is not the end.
save_handover_done() {
  trial_program_idle || return 1
  trial_judge settled "$TRIAL_WINDOW" $((w / 2 - 250)) 120 300 250 || return 1
  sleep 3
  trial_program_idle
}
save_handover_preset_written() { [[ -n "$(find "$TRIAL_HOME" -name "$1.pre" -size +0 2>/dev/null)" ]]; }

# The later starts' end, the program still there showing the handed-over photo, then Ctrl+Q.
save_handover_finish() {
  local mode=$1 try=$2
  [[ -n "$save_handover_loop" ]] && wait "$save_handover_loop" 2>/dev/null || true
  save_handover_loop=""
  if grep -qv ': 0$' "$TRIAL_HOME/starts.txt" 2>/dev/null; then
    trial_log "$TRIAL_POINT try $try: a later start failed: $(grep -v ': 0$' "$TRIAL_HOME/starts.txt" | tr '\n' '|')"
    return 1
  fi
  if ! trial_wait_for 240 save_handover_titled; then
    trial_log "$TRIAL_POINT try $try: the handed-over photo did not open (title: $(xdotool getwindowname "$TRIAL_WINDOW" 2>/dev/null))"
    trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-after.png"
    return 1
  fi
  # The photos handed over open one after another: the view settles once the last one's drawing
  # is shown.
  sleep 2
  local x y w h
  read -r x y w h < <(trial_window_geometry "$TRIAL_WINDOW")
  if ! trial_wait_for 300 save_handover_done; then
    trial_log "$TRIAL_POINT try $try: the program did not come back to take input"
    trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-after.png"
    return 1
  fi
  trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-after.png"
  xdotool windowactivate --sync "$TRIAL_WINDOW" 2>/dev/null || true
  trial_key ctrl+q
  if ! trial_wait_for 60 trial_program_gone; then
    trial_log "$TRIAL_POINT try $try: Ctrl+Q did not end the program"
    return 1
  fi
  local status=0
  wait "$trial_program_pid" 2>/dev/null || status=$?
  trial_program_pid="" TRIAL_WINDOW=""
  if ((status != 0)); then
    trial_log "$TRIAL_POINT try $try: the program ended with status $status (see $TRIAL_HOME/program.txt)"
    return 1
  fi
  # One picture of a good try stays to look at.
  ((try == 1)) || rm -f "$TRIAL_OUT/$TRIAL_POINT-$try-after.png"
}

save_handover_start() { trial_start_idle "$1" "$save_handover_photo"; }

save_handover_save_try() {
  local mode=$1 try=$2 target
  target="$(save_handover_folder)/drawing-$mode-$try.jpg"
  rm -f "$target"
  save_handover_start "$try" || return 1
  trial_key ctrl+s
  # The drawing renders before the dialog asks where it goes: the starts come during the render.
  trial_action save_handover_starts "$mode"
  if ! trial_wait_for 600 save_handover_dialog_shown; then
    trial_log "$TRIAL_POINT try $try: the save dialog did not open (running: $(trial_program_gone && echo no || echo yes))"
    trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-dialog.png"
    return 1
  fi
  trial_log "$TRIAL_POINT try $try: $(cat "$TRIAL_HOME/starts.txt" 2>/dev/null | wc -l) later starts had handed over when the dialog came"
  sleep 2
  trial_type "$target"
  trial_key Return
  if ! trial_wait_for 60 save_handover_dialog_gone; then
    trial_log "$TRIAL_POINT try $try: the dialog stayed open"
    return 1
  fi
  if ! trial_wait_for 300 save_handover_written "$target"; then
    trial_log "$TRIAL_POINT try $try: no drawing was written (running: $(trial_program_gone && echo no || echo yes))"
    trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-save.png"
    return 1
  fi
  # Whole: it decodes without a warning, at the photo's size.
  local size
  size=$(identify -format '%w %h' "$target" 2>/dev/null || true)
  if [[ "$size" != "$save_handover_size" ]] || ! convert -regard-warnings "$target" null: 2>/dev/null; then
    trial_log "$TRIAL_POINT try $try: the drawing is '$size', not whole at $save_handover_size"
    return 1
  fi
  save_handover_finish "$mode" "$try" || return 1
  rm -f "$target"
}

save_handover_preset_try() {
  local try=$1 name="Handed $try"
  save_handover_start "$try" || return 1
  xdotool windowactivate --sync "$TRIAL_WINDOW" 2>/dev/null || true
  trial_key ctrl+shift+s
  # The naming dialog drops in and takes the keys.
  sleep 3
  trial_type "$name"
  trial_action save_handover_starts photo
  trial_key Return
  if ! trial_wait_for 300 save_handover_preset_written "$name"; then
    trial_log "$TRIAL_POINT try $try: no preset '$name' was written"
    trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-preset.png"
    return 1
  fi
  save_handover_finish preset "$try"
}

save_handover_photo_try() { save_handover_save_try photo "$1"; }
save_handover_project_try() { save_handover_save_try project "$1"; }

trial_point_save-handover() {
  save_handover_prepare || { trial_result 0 "$1"; return; }
  trial_repeat "$1" save_handover_photo_try
}

trial_point_save-handover-project() {
  save_handover_prepare || { trial_result 0 "$1"; return; }
  trial_repeat "$1" save_handover_project_try
}

trial_point_save-handover-preset() {
  save_handover_prepare || { trial_result 0 "$1"; return; }
  trial_repeat "$1" save_handover_preset_try
}
