# A signal to the window while a save writes its drawing: a 20-megapixel photo saved with Ctrl+S as
# PNG over an earlier drawing (the dialog's path, Return, the question's Return), then SIGTERM,
# SIGHUP or SIGINT to the program, in turn, at moments spread from the Return to the end of a whole
# write. The program must end by that signal (143, 129, 130) with no crash report, and leave the
# folder holding only the drawing's name: the earlier drawing as it was, or the new one whole at the
# photo's size, and no temporary file beside it. Uses save-handover's photo and interrupt-drawing's
# judge of the end.
trial_register 69 window-signals "SIGTERM, SIGHUP and SIGINT to the window program during a save's write leave the user's file as it was or the new one whole, and no temporary"

window_signals_write_ms=0

window_signals_folder() { echo "$TRIAL_OUT/window-signals/$1"; }
window_signals_question() { [[ -n "$(trial_window "File already exists")" ]]; }

# A fresh program with the photo, Ctrl+S, the path of the earlier drawing in the dialog and Return
# on the question whether to replace it: the write begins. False, logged, when a step did not come.
window_signals_save() {
  local try=$1 target=$2
  trial_start_idle "$try" "$save_handover_photo" || return 1
  xdotool windowactivate --sync "$TRIAL_WINDOW" 2>/dev/null || true
  trial_key ctrl+s
  if ! trial_wait_for 600 eval 'save_handover_dialog_shown || trial_program_gone' || ! save_handover_dialog_shown; then
    trial_log "$TRIAL_POINT try $try: the save dialog did not open (running: $(trial_program_gone && echo no || echo yes))"
    trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-dialog.png"
    return 1
  fi
  sleep 1
  trial_type "$target"
  trial_key Return
  if ! trial_wait_for 30 window_signals_question; then
    trial_log "$TRIAL_POINT try $try: the save asked nothing about the earlier drawing"
    trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-question.png"
    return 1
  fi
  xdotool windowactivate --sync "$(trial_window "File already exists")" >/dev/null 2>&1 || true
  trial_key Return
}

window_signals_whole() {
  [[ "$(identify -format '%w %h' "$1" 2>/dev/null)" == "$save_handover_size" ]] &&
    convert -regard-warnings "$1" null: 2>/dev/null
}

# How long a whole write takes, from the question's Return to the new drawing in place.
window_signals_measure() {
  local folder start earlier
  ((window_signals_write_ms > 0)) && return 0
  folder=$(window_signals_folder measure)
  rm -rf "$folder"
  mkdir -p "$folder"
  earlier="$folder/earlier.png"
  cp "$TRIAL_ROOT/samples/portrait-astronaut.png" "$earlier"
  cp "$earlier" "$folder/drawing.png"
  window_signals_save measure "$folder/drawing.png" || { trial_stop_home_programs; return 1; }
  start=$(date +%s%N)
  if ! trial_wait_for 300 eval '! cmp -s "$earlier" "$folder/drawing.png"'; then
    trial_log "$TRIAL_POINT: the measured save wrote nothing"
    trial_stop_home_programs
    return 1
  fi
  window_signals_write_ms=$((($(date +%s%N) - start) / 1000000))
  trial_stop_home_programs
  if ! window_signals_whole "$folder/drawing.png"; then
    trial_log "$TRIAL_POINT: the measured save's drawing is not whole"
    return 1
  fi
  trial_log "$TRIAL_POINT: a whole write takes ${window_signals_write_ms} ms after the question"
  rm -rf "$folder"
}

window_signals_try() {
  local try=$1 folder earlier target signal wanted moment_ms status=0 before outcome
  folder=$(window_signals_folder "$try")
  rm -rf "$folder"
  mkdir -p "$folder"
  earlier="$TRIAL_OUT/window-signals/earlier-$try.png"
  cp "$TRIAL_ROOT/samples/portrait-astronaut.png" "$earlier"
  target="$folder/drawing.png"
  cp "$earlier" "$target"
  case $((try % 3)) in
    1) signal=TERM wanted=143 ;;
    2) signal=HUP wanted=129 ;;
    0) signal=INT wanted=130 ;;
  esac
  # From the Return to the end of a whole write, in even steps over the tries.
  moment_ms=$((window_signals_write_ms * (try - 1) / (TRIAL_TRIES_OF_POINT > 1 ? TRIAL_TRIES_OF_POINT - 1 : 1)))
  window_signals_save "$try" "$target" || { trial_stop_home_programs; return 1; }
  sleep "$(printf '%d.%03d' $((moment_ms / 1000)) $((moment_ms % 1000)))"
  before=$(LC_ALL=C ls -A "$folder" | tr '\n' '|')
  trial_action kill -s "$signal" "$trial_program_pid"
  if ! trial_wait_for 20 trial_program_gone; then
    trial_log "$TRIAL_POINT try $try: SIG$signal at ${moment_ms} ms did not end the program"
    trial_stop_home_programs
    return 1
  fi
  wait "$trial_program_pid" 2>/dev/null || status=$?
  trial_program_pid="" TRIAL_WINDOW=""
  trial_stop_home_programs
  local what="SIG$signal at ${moment_ms} ms (the folder then: $before)"
  interrupt_ended_cleanly "$try" "$what" "$status" "$wanted" "$folder" || return 1
  if cmp -s "$earlier" "$target"; then
    outcome="the earlier drawing as it was"
  elif window_signals_whole "$target"; then
    outcome="the new drawing whole"
  else
    trial_log "$TRIAL_POINT try $try: $what: the drawing is neither the earlier one nor the new one whole"
    return 1
  fi
  trial_log "$TRIAL_POINT try $try: $what: ended with $status, $outcome"
  rm -rf "$folder" "$earlier"
}

trial_point_window-signals() {
  TRIAL_TRIES_OF_POINT=$1
  if ! save_handover_prepare || ! window_signals_measure; then
    trial_log "window-signals: no photo or no whole save to interrupt"
    trial_result 0 "$1"
    return
  fi
  trial_repeat "$1" window_signals_try
}
