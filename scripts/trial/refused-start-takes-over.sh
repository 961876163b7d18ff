# A start refused while a quit waits takes the later starts once the quitting program has gone.
# The first program saves its drawing (Ctrl+S) and is quit during the render, so the quit waits for
# the save's name. A second start (the astronaut) meanwhile is refused and opens a window of its
# own. Then a name is given, the drawing is written and the first program ends. A third start with
# the bee photo (the action) must hand it over and end with status 0 within 30 s, and the second
# program's window must then show the bee; no other window of the home is left.
trial_register 47 refused-start-takes-over "a start refused during a waiting quit takes the later starts once the first program has ended"

refused_start_photos=("$TRIAL_ROOT/samples/portrait-astronaut.png" "$TRIAL_ROOT/samples/animal-bee-2mp.jpg")

refused_start_ended() { ! kill -0 "$1" 2>/dev/null; }
refused_start_window() { xdotool search --onlyvisible --pid "$1" 2>/dev/null | head -n 1; }
refused_start_titled() { xdotool search --all --onlyvisible --pid "$1" --name "^$2\$" >/dev/null 2>&1; }
# Every visible window of a program of the trial's home but those of process $1.
refused_start_other_windows() {
  local pid
  for pid in $(grep -l -s -z "^HOME=$TRIAL_HOME\$" /proc/[0-9]*/environ | cut -d/ -f3); do
    [[ "$pid" == "$1" ]] || xdotool search --onlyvisible --pid "$pid" 2>/dev/null
  done
}

refused_start_third() {
  trial_program_exec "${refused_start_photos[1]}" &
  refused_start_third_pid=$!
}

refused_start_try() {
  local try=$1 first second status=0 dialog target
  target="$(quit_save_folder)/refused-start-$try.png"
  rm -f "$target"
  trial_stop_home_programs
  trial_program_start "$quit_save_photo" || return 1
  first=$trial_program_pid
  trial_move 5 5
  if ! trial_wait_for 300 trial_program_idle; then
    trial_log "$TRIAL_POINT try $try: the program never took input"
    return 1
  fi
  xdotool windowactivate --sync "$TRIAL_WINDOW" 2>/dev/null || true
  trial_key ctrl+s
  if ! trial_wait_for 60 quit_save_busy; then
    trial_log "$TRIAL_POINT try $try: Ctrl+S started no render"
    return 1
  fi
  trial_key ctrl+q
  trial_move 5 5

  # While the quit waits for the save: the start is refused and opens a window of its own.
  trial_program_exec "${refused_start_photos[0]}" &
  second=$!
  if ! trial_wait_for 600 quit_save_dialog_shown; then
    trial_log "$TRIAL_POINT try $try: the save dialog did not come"
    trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-dialog.png"
    return 1
  fi
  if ! trial_wait_for 60 eval '[[ -n "$(refused_start_window "$second")" ]] || refused_start_ended "$second"'; then
    trial_log "$TRIAL_POINT try $try: the second start showed no window"
    trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-second.png"
    return 1
  fi
  if refused_start_ended "$second"; then
    trial_log "$TRIAL_POINT try $try: the second start ended: it was not refused"
    return 1
  fi

  dialog=$(trial_window "Save Image Location")
  xdotool windowactivate --sync "$dialog" 2>/dev/null || true
  sleep 2
  trial_type "$target"
  trial_key Return
  if ! trial_wait_for 120 refused_start_ended "$first"; then
    trial_log "$TRIAL_POINT try $try: the first program did not end after the save"
    trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-first.png"
    return 1
  fi
  wait "$first" 2>/dev/null || status=$?
  trial_program_pid=$second TRIAL_WINDOW=""
  if ((status != 0)) || [[ ! -s "$target" ]]; then
    trial_log "$TRIAL_POINT try $try: the first program ended with status $status, drawing written:" \
      "$([[ -s "$target" ]] && echo yes || echo no) (see $TRIAL_HOME/program.txt)"
    return 1
  fi
  rm -f "$target"

  refused_start_third_pid=""
  trial_action refused_start_third
  if [[ -n "$refused_start_third_pid" ]]; then
    if ! trial_wait_for 30 refused_start_ended "$refused_start_third_pid"; then
      trial_log "$TRIAL_POINT try $try: the third start runs on by itself instead of handing its photo over"
      trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-third.png"
      return 1
    fi
    status=0
    wait "$refused_start_third_pid" 2>/dev/null || status=$?
    if ((status != 0)); then
      trial_log "$TRIAL_POINT try $try: the third start ended with status $status (see $TRIAL_HOME/program.txt)"
      return 1
    fi
  fi
  if ! trial_wait_for 60 refused_start_titled "$second" "$(basename "${refused_start_photos[1]}")"; then
    trial_log "$TRIAL_POINT try $try: the second program's window did not show the bee" \
      "('$(xdotool getwindowname "$(refused_start_window "$second")" 2>/dev/null)')"
    trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-bee.png"
    return 1
  fi
  if [[ -n "$(refused_start_other_windows "$second")" ]]; then
    trial_log "$TRIAL_POINT try $try: another program's window is open beside the second program's"
    trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-others.png"
    return 1
  fi
  trial_log "$TRIAL_POINT try $try: the bee went to the program that was refused, which shows it"
}

trial_point_refused-start-takes-over() {
  quit_save_prepare || { trial_result 0 "$1"; return; }
  trial_repeat "$1" refused_start_try
  trial_stop_home_programs
}
