# A photo cut short: a PNG of the sample photo cut to its first 3,000 bytes and the sample JPEG cut
# to a fifth (on alternate tries), handed over to the running window with the sample photo open. The window must open what
# there is (the cut file's name in its title) and say it is incomplete: once the view has settled,
# the alert lies over the window's top and stays. Given to -r, the run must write nothing and end with status 3, naming the file as
# incomplete on the standard error.
trial_register 46 cut-short "a PNG and a JPEG cut short are told, in the window and in -r"

cut_short_folder() { echo "$TRIAL_OUT/cut-short"; }

cut_short_prepare() {
  local folder
  folder=$(cut_short_folder)
  mkdir -p "$folder"
  command -v convert >/dev/null || { echo "trial: ImageMagick's convert is missing (apt-get install imagemagick)" >&2; return 1; }
  [[ -s "$folder/citrus.png" ]] || convert "$TRIAL_ROOT/samples/citrus.jpg" -strip "$folder/citrus.png"
  head -c 3000 "$folder/citrus.png" >"$folder/cut-citrus.png"
  head -c $(($(stat -c %s "$TRIAL_ROOT/samples/citrus.jpg") / 5)) "$TRIAL_ROOT/samples/citrus.jpg" >"$folder/cut-citrus.jpg"
}

cut_short_alert_down() {
  local x y w h
  read -r x y w h < <(trial_window_geometry "$TRIAL_WINDOW")
  ! trial_judge as-before $((x + w / 2 - 280)) $((y + 40)) 560 40 "$1"
}

cut_short_try() {
  local try=$1 folder name before
  folder=$(cut_short_folder)
  if ((try % 2)); then name=cut-citrus.png; else name=cut-citrus.jpg; fi

  trial_program_stop
  trial_program_start "$TRIAL_ROOT/samples/citrus.jpg" || return 1
  trial_move 5 5
  if ! trial_wait_for 300 trial_program_idle; then
    trial_log "$TRIAL_POINT try $try: the program never took input"
    return 1
  fi
  before="$TRIAL_OUT/$TRIAL_POINT-$try-before.png"
  trial_shot "$before"

  trial_action trial_hand_over "$folder/$name" || return 1
  if ! trial_wait_for 60 trial_program_titled "$name"; then
    trial_log "$TRIAL_POINT try $try: $name did not open"
    trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-not-opened.png"
    return 1
  fi
  # Told once the drawing of what there is has settled (the tool strip, greyed while it is made,
  # shows in the same area): the alert then still lies there, and stays.
  if ! trial_judge view "$TRIAL_WINDOW" "$TRIAL_OUT/$TRIAL_POINT-$try-view.png" >/dev/null; then
    trial_log "$TRIAL_POINT try $try: the view did not settle after $name opened"
    trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-busy.png"
    return 1
  fi
  rm -f "$TRIAL_OUT/$TRIAL_POINT-$try-view.png"
  if ! cut_short_alert_down "$before"; then
    trial_log "$TRIAL_POINT try $try: $name opened without a word"
    trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-no-alert.png"
    return 1
  fi
  sleep 2
  if ! cut_short_alert_down "$before"; then
    trial_log "$TRIAL_POINT try $try: the word on $name went by itself"
    return 1
  fi
  ((try > 1)) || trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-told.png"

  # -r: nothing written, status 3, the file named as incomplete.
  local out="$TRIAL_OUT/$TRIAL_POINT-$try-drawing.png" errors="$TRIAL_HOME/program.txt" run status=0
  rm -f "$out"
  : >"$errors"
  trial_action trial_program_exec -r "$folder/$name,$out" &
  run=$!
  if ! trial_wait_for 300 eval '! kill -0 "$run" 2>/dev/null'; then
    trial_log "$TRIAL_POINT try $try: -r with $name did not end"
    kill "$run" 2>/dev/null
    wait "$run" 2>/dev/null || true
    return 1
  fi
  wait "$run" || status=$?
  if ((status != 3)) || [[ -e "$out" ]] || ! grep -qF "Tamsor: \"$name\" is incomplete" "$errors"; then
    trial_log "$TRIAL_POINT try $try: -r with $name ended with $status, $([[ -e "$out" ]] && echo "a drawing written" ||
      echo "nothing written"): $(grep '^Tamsor' "$errors" | head -n 2)"
    return 1
  fi
  rm -f "$before"
}

trial_point_cut-short() {
  cut_short_prepare || { trial_result 0 "$1"; return; }
  trial_repeat "$1" cut_short_try
}
