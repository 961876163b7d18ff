# Two starts at the same moment over a settings file with a typo (a bare "&"), as a file manager
# opens two photos: the file the user broke keeps its bytes under a name the user sees ("Tamsor
# (unreadable).plist"), told once, and the settings file the starts leave is whole.
trial_register 22 typo-two-starts "two starts over a settings file with a typo keep its bytes"

typo_two_starts_pids=()
typo_two_starts_text='<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="SxInfoWizardControllerShouldOpen_tamsorStartupTips" val="0"/>
  <VALUE name="note" val="salt & pepper"/>
</PROPERTIES>'

typo_two_starts_both() {
  trial_program_exec "$TRIAL_ROOT/samples/citrus.jpg" &
  typo_two_starts_pids+=($!)
  trial_program_exec "$TRIAL_ROOT/samples/animal-bee-2mp.jpg" &
  typo_two_starts_pids+=($!)
}

typo_two_starts_stop() {
  local pid
  for pid in "${typo_two_starts_pids[@]}"; do
    trial_program_pid=$pid
    trial_program_stop
  done
  typo_two_starts_pids=()
}

typo_two_starts_one_ended() {
  ! kill -0 "${typo_two_starts_pids[0]}" 2>/dev/null || ! kill -0 "${typo_two_starts_pids[1]}" 2>/dev/null
}

typo_two_starts_try() {
  local try=$1 folder kept file told
  typo_two_starts_stop
  trial_new_home
  folder="$TRIAL_HOME/config/Tamsor"
  printf '%s\n' "$typo_two_starts_text" >"$folder/Tamsor.plist"
  trial_action typo_two_starts_both
  # One hands its photo to the other and ends; the other's window opens it.
  if ((${#typo_two_starts_pids[@]} < 2)) || ! trial_wait_for 60 typo_two_starts_one_ended; then
    trial_log "typo-two-starts try $try: there were not two starts of which one ended"
    return 1
  fi
  sleep 2
  typo_two_starts_stop
  kept=0
  for file in "$folder"/*.plist; do
    [[ "$file" == "$folder/Tamsor.plist" ]] && continue
    if [[ "$(cat "$file")" == "$typo_two_starts_text" ]]; then
      kept=$((kept + 1))
      trial_log "typo-two-starts try $try: kept as $(basename "$file")"
    else
      trial_log "typo-two-starts try $try: $(basename "$file") holds other bytes"
      return 1
    fi
  done
  if ((kept != 1)); then
    trial_log "typo-two-starts try $try: the broken file's bytes are kept $kept times: $(ls "$folder")"
    return 1
  fi
  if [[ -e "$folder/Tamsor.plist" ]] && ! python3 -c 'import sys, xml.etree.ElementTree as t; t.parse(sys.argv[1])' \
    "$folder/Tamsor.plist" 2>/dev/null; then
    trial_log "typo-two-starts try $try: the settings file the starts left is not whole"
    return 1
  fi
  told=$(grep -c "cannot be read" "$TRIAL_HOME/program.txt" || true)
  if ((told != 1)); then
    trial_log "typo-two-starts try $try: the broken file was told $told times (see $TRIAL_HOME/program.txt)"
    return 1
  fi
}

trial_point_typo-two-starts() {
  trial_repeat "$1" typo_two_starts_try
  typo_two_starts_stop
}
