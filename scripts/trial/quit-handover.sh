# What the user confirmed or handed over just before the program ends, or while a question is
# answered, is not dropped.
# - preset-quit: the "Save Preset" box of Ctrl+Shift+S, a name, then Return (the point's action) and
#   at once Ctrl+Q (one xdotool call: a few milliseconds apart) or, on alternate tries, the close
#   button. Passes when the program ends with status 0 and the preset file holds a stack.
# - preset-cancel-handover: a factory Chalk preset applied, Ctrl+Shift+S, the name of a factory
#   preset beside it, Return: "Replace Preset?" asks. A later start hands the bee photo over (the
#   action), Escape answers Cancel, and the box comes back. Passes when the window still showed the
#   first photo once the box was back, the name typed then saves the stack shown (the factory
#   preset's layers, a thumbnail of the first photo), and the bee opens after.
# - quit-save-handover: Ctrl+S, a quit during the render, then a later start with the bee photo
#   (the action), then a name that can be written. Passes when the drawing is written, the program
#   ends with status 0, and a window shows the bee.
# - question-close-handover: the "Save Preset" box (odd tries, then Ctrl+Q) or "Replace Preset?"
#   (even tries, then the close button) open, a later start hands the bee over (the action), then
#   the quit. Passes when the program ends with status 0 and a window shows the bee.
trial_register 31 preset-quit "a preset named just before a quit is written before the program ends"
trial_register 32 preset-cancel-handover "a photo handed over around a cancelled Replace Preset? waits; the next name saves the stack shown"
trial_register 33 quit-save-handover "a photo handed over while a quit waits for a save opens in a window"
trial_register 34 question-close-handover "a photo handed over while a question is open opens after the program is closed"

quit_handover_bee_title() { basename "$(preset_handover_other)"; }

# A visible window of any program titled with the bee photo's name.
quit_handover_bee_shown() { [[ -n "$(trial_window "$(quit_handover_bee_title)")" ]]; }

# The handed-over bee in a window of its own once the first program has gone.
quit_handover_bee_opened() {
  local try=$1
  if ! trial_wait_for 120 quit_handover_bee_shown; then
    trial_log "$TRIAL_POINT try $try: the handed-over photo never opened (see $TRIAL_HOME/program.txt)"
    trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-bee.png"
    return 1
  fi
}

# The later start with the bee photo, as preset_handover_give, checking it ended with success.
quit_handover_give() {
  local try=$1 status
  trial_action preset_handover_give
  status=$(cat "$TRIAL_HOME/later-start.txt" 2>/dev/null || echo none)
  # A start that opens its own window runs on; one that handed the photo over ended with 0.
  if [[ -z "${TRIAL_WITHOUT_ACTIONS:-}" && "$status" != 0 && "$status" != timeout ]]; then
    trial_log "$TRIAL_POINT try $try: the later start ended with status $status (see $TRIAL_HOME/program.txt)"
    return 1
  fi
}

quit_handover_start() {
  local try=$1
  trial_stop_home_programs
  trial_program_start "$(preset_handover_photo)" || return 1
  rm -f "$TRIAL_HOME/later-start.txt"
  trial_move 5 5
  if ! trial_wait_for 300 trial_program_idle; then
    trial_log "$TRIAL_POINT try $try: the program never took input"
    return 1
  fi
}

# The preset file named $1 anywhere among the user's presets, once it holds a stack.
quit_handover_preset_written() {
  local file
  file=$(find "$(preset_handover_presets)" -name "$1.pre" 2>/dev/null | head -n 1)
  [[ -n "$file" && -n "$(preset_handover_classes "$file" 2>/dev/null)" ]]
}

preset_quit_try() {
  local try=$1 means name="Late $1"
  means=$(quit_save_means "$try")
  quit_handover_start "$try" || return 1
  preset_handover_name "$try" "$name" || return 1
  if [[ $means == key ]]; then
    if [[ -n "${TRIAL_WITHOUT_ACTIONS:-}" ]]; then
      trial_action true
      trial_key ctrl+q
    else
      trial_key Return ctrl+q
    fi
  else
    trial_action trial_key Return
    quit_save_quit button
  fi
  trial_program_ended "$try" "the quit" 60 || return 1
  if ! quit_handover_preset_written "$name"; then
    trial_log "$TRIAL_POINT try $try: '$name' was not written (quit by $means)"
    return 1
  fi
  trial_log "$TRIAL_POINT try $try: '$name' written before the program ended (quit by $means)"
}

preset_cancel_handover_try() {
  local try=$1 x number name="Named $1" asking
  read -r x number < <(preset_handover_chalk "$try")
  quit_handover_start "$try" || return 1
  preset_handover_apply "$try" "$x" || return 1
  preset_handover_name "$try" "Chalk 01" || return 1
  trial_key Return
  if ! trial_wait_for 60 eval '[[ -n "$(trial_window "$preset_handover_question")" ]]'; then
    trial_log "$TRIAL_POINT try $try: 'Replace Preset?' did not ask"
    trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-question.png"
    return 1
  fi
  quit_handover_give "$try" || return 1
  asking=$(trial_window "$preset_handover_question")
  [[ -n "$asking" ]] && xdotool windowactivate --sync "$asking" 2>/dev/null || true
  local before="$TRIAL_OUT/$TRIAL_POINT-$try-before.png"
  trial_shot "$before"
  trial_key Escape
  # The box comes back down 0.4 s after the answer; a photo that opened meanwhile shows in the title.
  if ! trial_wait_for 60 eval '[[ -z "$(trial_window "$preset_handover_question")" ]]'; then
    trial_log "$TRIAL_POINT try $try: Escape did not answer the question"
    return 1
  fi
  sleep 2
  local title
  title=$(preset_handover_title)
  trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-asked.png"
  rm -f "$before"
  preset_handover_failed=""
  if [[ "$title" != "$(basename "$(preset_handover_photo)")" ]]; then
    preset_handover_failed=" the window showed '$title' before the name box was answered;"
  fi
  xdotool windowactivate --sync "$TRIAL_WINDOW" 2>/dev/null || true
  trial_type "$name"
  trial_key Return
  preset_handover_judge "$try" "$(preset_handover_presets)/Chalk/$name.pre" \
    "$(preset_handover_presets)/Chalk/Chalk $number.pre"
}

quit_save_handover_try() {
  local try=$1 means folder target
  means=$(quit_save_means "$try")
  folder=$(quit_save_folder)
  target="$folder/handover-$try.png"
  rm -f "$target"
  trial_stop_home_programs
  trial_program_start "$quit_save_photo" || return 1
  rm -f "$TRIAL_HOME/later-start.txt"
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
  quit_save_quit "$means"
  # A start that opens its own window runs on: it is not waited for.
  local giver=""
  trial_action eval 'trial_program_exec "$(preset_handover_other)" & giver=$!'
  [[ -n "$giver" ]] || giver=0
  if ! trial_wait_for 600 quit_save_dialog_shown; then
    trial_log "$TRIAL_POINT try $try: the save dialog did not come"
    trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-dialog.png"
    return 1
  fi
  # The later start is told at once: it ends, or its own window comes up.
  ((giver == 0)) || trial_wait_for 30 eval "! kill -0 $giver 2>/dev/null || quit_handover_bee_shown" || true
  local dialog
  dialog=$(trial_window "Save Image Location")
  xdotool windowactivate --sync "$dialog" 2>/dev/null || true
  sleep 2
  trial_type "$target"
  trial_key Return
  trial_program_ended "$try" "the quit" 120 || return 1
  if [[ ! -s "$target" ]]; then
    trial_log "$TRIAL_POINT try $try: the drawing was not written"
    return 1
  fi
  quit_handover_bee_opened "$try" || return 1
  trial_log "$TRIAL_POINT try $try: the drawing written, the program ended, the bee shown (quit by $means)"
  rm -f "$target"
}

question_close_handover_try() {
  local try=$1 means asking
  quit_handover_start "$try" || return 1
  if ((try % 2 == 1)); then
    means=key
    preset_handover_name "$try" "Open $try" || return 1
  else
    means=button
    preset_handover_name "$try" "Chalk 01" || return 1
    trial_key Return
    if ! trial_wait_for 60 eval '[[ -n "$(trial_window "$preset_handover_question")" ]]'; then
      trial_log "$TRIAL_POINT try $try: 'Replace Preset?' did not ask"
      return 1
    fi
  fi
  quit_handover_give "$try" || return 1
  sleep 1
  if quit_handover_bee_shown; then
    trial_log "$TRIAL_POINT try $try: the photo opened under the question"
    return 1
  fi
  xdotool windowactivate --sync "$TRIAL_WINDOW" 2>/dev/null || true
  quit_save_quit "$means"
  trial_program_ended "$try" "the quit" 60 || return 1
  quit_handover_bee_opened "$try" || return 1
  trial_log "$TRIAL_POINT try $try: the program ended by $means and the bee opened in a window of its own"
}

trial_point_preset-quit() {
  preset_handover_prepare || { trial_result 0 "$1"; return; }
  trial_repeat "$1" preset_quit_try
  trial_stop_home_programs
}

trial_point_preset-cancel-handover() {
  preset_handover_prepare || { trial_result 0 "$1"; return; }
  trial_repeat "$1" preset_cancel_handover_try
  trial_stop_home_programs
}

trial_point_quit-save-handover() {
  preset_handover_prepare && quit_save_prepare || { trial_result 0 "$1"; return; }
  trial_repeat "$1" quit_save_handover_try
  trial_stop_home_programs
}

trial_point_question-close-handover() {
  preset_handover_prepare || { trial_result 0 "$1"; return; }
  trial_repeat "$1" question_close_handover_try
  trial_stop_home_programs
}
