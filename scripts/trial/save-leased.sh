# A photo handed over while another program holds a lease on it (the window says it waits), let go
# in the middle of a save of a 20-megapixel photo: during the full-size render, while the save
# dialog asks where, or while the dialog's question asks whether to replace the file there. The
# program must keep running, open nothing until the save is done (the title stays the first
# photo's), write the drawing whole at the first photo's size, then open the handed-over photo (its
# name the title), and end on Ctrl+Q with status 0. Uses save-handover's photo and
# leased-photo-window's holder.
trial_register 61 save-leased-render "a photo let go during a save's render opens once the drawing is written"
trial_register 62 save-leased-dialog "a photo let go while the save dialog asks where opens once the drawing is written"
trial_register 63 save-leased-question "a photo let go while the save asks to replace a file opens once the drawing is written"

# Whether the handed-over photo (at $1) opened: its name the window's title.
save_leased_opened() { trial_program_titled "$(basename "$1")"; }

# Lets the holder go during the moment, then looks for 2 s (many of the window's tries): the photo
# must not open meanwhile, and the program must still run.
save_leased_let_go() {
  local try=$1 file=$2 moment=$3
  # The kernel takes a lease away by itself once its holder was asked to let go for its break time
  # (45 s): a try that came later than that lets nothing go at the moment.
  if ! leased_window_lease_listed "$file"; then
    trial_log "$TRIAL_POINT try $try: the lease had gone before $moment (the kernel broke it)"
    return 1
  fi
  trial_action touch "$file.held.let-go-now"
  trial_wait_for 10 test -e "$file.held.let-go" || true
  sleep 2
  if trial_program_gone; then
    trial_log "$TRIAL_POINT try $try: the program ended once the photo was let go during $moment (see $TRIAL_HOME/program.txt)"
    return 1
  fi
  if save_leased_opened "$file"; then
    trial_log "$TRIAL_POINT try $try: the photo opened during $moment"
    trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-opened.png"
    return 1
  fi
}

save_leased_try() {
  local moment=$1 try=$2 folder target second ok=1
  folder=$(save_handover_folder)
  target="$folder/drawing-leased-$moment-$try.jpg"
  second="$folder/leased-$moment-$try.jpg"
  rm -f "$target" "$second"*
  # The question comes only for a file already there.
  [[ $moment != question ]] || cp "$TRIAL_ROOT/samples/animal-bee-2mp.jpg" "$target"
  save_handover_start "$try" || return 1
  leased_window_hold "$second" || return 1
  trial_hand_over "$second" || ok=""
  if [[ -n "$ok" ]] && ! trial_wait_for 30 eval '[[ -n "$(leased_window_notice)" ]]'; then
    trial_log "$TRIAL_POINT try $try: no notice of the wait for the handed-over photo"
    ok=""
  fi
  if [[ -n "$ok" ]]; then
    xdotool windowactivate --sync "$TRIAL_WINDOW" 2>/dev/null || true
    trial_key ctrl+s
    if [[ $moment == render ]]; then
      # Let go at once: the 20-megapixel render takes longer than the look after it.
      save_leased_let_go "$try" "$second" "the render" || ok=""
      if [[ -n "$ok" ]] && save_handover_dialog_shown; then
        trial_log "$TRIAL_POINT try $try: the dialog came before the look ended (the let-go may have missed the render)"
      fi
    fi
  fi
  if [[ -n "$ok" ]] && ! { trial_wait_for 600 eval 'save_handover_dialog_shown || trial_program_gone' &&
    save_handover_dialog_shown; }; then
    trial_log "$TRIAL_POINT try $try: the save dialog did not open (running: $(trial_program_gone && echo no || echo yes))"
    trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-dialog.png"
    ok=""
  fi
  if [[ -n "$ok" && $moment == dialog ]]; then
    save_leased_let_go "$try" "$second" "the dialog" || ok=""
  fi
  if [[ -n "$ok" ]]; then
    sleep 1
    trial_type "$target"
    trial_key Return
  fi
  # The dialog asks before it goes.
  if [[ -n "$ok" && $moment == question ]]; then
    if ! trial_wait_for 30 eval '[[ -n "$(trial_window "File already exists")" ]]'; then
      trial_log "$TRIAL_POINT try $try: the save asked nothing about the file there"
      trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-question.png"
      ok=""
    else
      save_leased_let_go "$try" "$second" "the question" || ok=""
      xdotool windowactivate --sync "$(trial_window "File already exists")" >/dev/null 2>&1 || true
      trial_key Return
    fi
  fi
  if [[ -n "$ok" ]] && ! trial_wait_for 60 save_handover_dialog_gone; then
    trial_log "$TRIAL_POINT try $try: the dialog stayed open"
    ok=""
  fi
  # Whole at the first photo's size, written before the handed-over photo opened.
  if [[ -n "$ok" ]] && {
    ! trial_wait_for 300 eval '[[ "$(identify -format "%w %h" "$target" 2>/dev/null)" == "$save_handover_size" ]] ||
      trial_program_gone' || trial_program_gone
  }; then
    trial_log "$TRIAL_POINT try $try: no drawing at $save_handover_size was written ('$(identify -format "%w %h" "$target" 2>/dev/null)'," \
      "running: $(trial_program_gone && echo no || echo yes))"
    trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-save.png"
    ok=""
  fi
  if [[ -n "$ok" ]] && ! convert -regard-warnings "$target" null: 2>/dev/null; then
    trial_log "$TRIAL_POINT try $try: the drawing is not whole"
    ok=""
  fi
  if [[ -n "$ok" ]] && ! trial_wait_for 120 save_leased_opened "$second"; then
    trial_log "$TRIAL_POINT try $try: the handed-over photo did not open after the save (title: $(xdotool getwindowname "$TRIAL_WINDOW" 2>/dev/null))"
    trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-after.png"
    ok=""
  fi
  # Opened because the holder let go when told, not because the kernel broke the lease.
  if [[ -n "$ok" && ! -e "$second.held.let-go" ]]; then
    trial_log "$TRIAL_POINT try $try: the photo opened though its holder never let go (the kernel broke the lease)"
    ok=""
  fi
  if [[ -n "$ok" ]]; then
    trial_wait_for 300 trial_program_idle || true
    xdotool windowactivate --sync "$TRIAL_WINDOW" 2>/dev/null || true
    trial_key ctrl+q
    trial_program_ended "$try" "Ctrl+Q" 60 || ok=""
  fi
  leased_window_end_holder
  trial_stop_home_programs
  [[ -n "$ok" ]] || return 1
  trial_log "$TRIAL_POINT try $try: let go during the $moment, the drawing was written whole, then the photo opened"
  rm -f "$target" "$second"*
}

save_leased_render_try() { save_leased_try render "$1"; }
save_leased_dialog_try() { save_leased_try dialog "$1"; }
save_leased_question_try() { save_leased_try question "$1"; }

trial_point_save-leased-render() {
  save_handover_prepare || { trial_result 0 "$1"; return; }
  trial_repeat "$1" save_leased_render_try
}

trial_point_save-leased-dialog() {
  save_handover_prepare || { trial_result 0 "$1"; return; }
  trial_repeat "$1" save_leased_dialog_try
}

trial_point_save-leased-question() {
  save_handover_prepare || { trial_result 0 "$1"; return; }
  trial_repeat "$1" save_leased_question_try
}
