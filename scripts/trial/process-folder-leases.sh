# Another process holds a write lease on a file of the window's own process folder
# (Processes/PID-*/ in its settings folder) and does not let go when asked, as a file-sync program
# may: each file the window reads there in turn, a try each. The sample photo open, the window
# placed, the crop button clicked: the window must say within three seconds that another program
# holds the file (the alert drops over its top) while the lease is still held, so it waited neither
# for the holder nor for the kernel to break the lease; once the alert is answered and the holder
# lets go, the crop button must open the crop panel. The alert is seen as fifo-refused sees it, the
# crop panel as crop-two-processes does.
trial_register 68 process-folder-leases "a leased file of the process folder never holds the window"

# The files of its process folder the window reads: the crop's copy of the photo as opened.
process_leases_files=(origBeforeEdit.tmp)

process_leases_folder() {
  local folder
  for folder in "$TRIAL_HOME/config/Tamsor/Processes/$trial_program_pid"-*; do
    [[ -d "$folder" ]] && echo "$folder" && return 0
  done
  return 1
}

process_leases_try() {
  local try=$1 name folder file marks before since ms x y w h holder ok=1
  name=${process_leases_files[$(((try - 1) % ${#process_leases_files[@]}))]}
  marks="$TRIAL_OUT/$TRIAL_POINT-$try-marks"
  rm -rf "$marks"
  mkdir -p "$marks"
  trial_start_idle "$try" "$TRIAL_ROOT/samples/citrus.jpg" || return 1
  if ! trial_place_window 1200 800 10 60 || ! trial_wait_for 180 trial_program_idle; then
    trial_log "$TRIAL_POINT try $try: the window never took input at its place"
    return 1
  fi
  folder=$(process_leases_folder) || {
    trial_log "$TRIAL_POINT try $try: no process folder of $trial_program_pid under $TRIAL_HOME/config/Tamsor/Processes"
    return 1
  }
  file="$folder/$name"
  if ! trial_wait_for 60 test -s "$file"; then
    trial_log "$TRIAL_POINT try $try: the window wrote no $name"
    return 1
  fi
  leased_window_holder "$file" "$marks/held" 2>"$marks/holder.txt" &
  holder=$!
  if ! trial_wait_for 20 test -e "$marks/held"; then
    trial_log "$TRIAL_POINT try $try: the holder took no lease on $name: $(head -n 3 "$marks/holder.txt")"
    kill "$holder" 2>/dev/null || true
    wait "$holder" 2>/dev/null || true
    return 1
  fi

  read -r x y w h < <(trial_window_geometry "$TRIAL_WINDOW")
  before="$TRIAL_OUT/$TRIAL_POINT-$try-before.png"
  trial_move $((x + 1000)) $((y + 45))
  sleep 0.5
  trial_shot "$before"
  trial_action trial_click $((x + crop_two_button[0])) $((y + crop_two_button[1]))
  trial_move $((x + 1000)) $((y + 45))
  since=$(date +%s%N)
  until fifo_refused_alert_down "$before"; do
    if (($(fifo_refused_ms "$since") > 3000)); then
      trial_log "$TRIAL_POINT try $try: no alert within 3 s of the crop click with $name leased"
      trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-no-alert.png"
      ok=""
      break
    fi
    sleep 0.05
  done
  ms=$(fifo_refused_ms "$since")
  if [[ -n "$ok" ]] && { [[ -e "$marks/held.let-go" ]] || ! leased_window_lease_listed "$file"; }; then
    trial_log "$TRIAL_POINT try $try: the alert came only once the lease on $name had gone"
    ok=""
  fi

  # Answered (its OK button, at the bottom of the alert), let go: the crop panel opens.
  if [[ -n "$ok" ]]; then
    sleep 1
    trial_click $((x + w / 2)) $((y + 162))
    trial_move $((x + 1000)) $((y + 45))
    touch "$marks/held.let-go-now"
    trial_wait_for 20 test -e "$marks/held.let-go" || true
    if ! trial_wait_for 10 eval '! fifo_refused_alert_down "$before"'; then
      trial_log "$TRIAL_POINT try $try: the alert did not go when answered"
      trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-answered.png"
      ok=""
    fi
  fi
  if [[ -n "$ok" ]]; then
    trial_click $((x + crop_two_button[0])) $((y + crop_two_button[1]))
    trial_move $((x + 1000)) $((y + 45))
    if ! trial_wait_for 30 crop_two_panel_shown "$TRIAL_OUT/$TRIAL_POINT-$try-panel.png"; then
      trial_log "$TRIAL_POINT try $try: let go, the crop button opened no panel (${crop_two_shown:-nothing settled})"
      trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-let-go.png"
      ok=""
    fi
  fi
  kill "$holder" 2>/dev/null || true
  wait "$holder" 2>/dev/null || true
  trial_program_stop
  [[ -n "$ok" ]] || return 1
  trial_log "$TRIAL_POINT try $try: with $name leased the alert came $ms ms after the click; let go, the crop panel opened"
  rm -rf "$marks" "$before" "$TRIAL_OUT/$TRIAL_POINT-$try-"*.png
}

trial_point_process-folder-leases() {
  trial_repeat $(($1 * ${#process_leases_files[@]})) process_leases_try
}
