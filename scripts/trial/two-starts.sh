# Two photos opened together, as a file manager does: two starts of the program at the same moment
# with one home. One of them hands its photo to the other and ends; the other shows one window,
# which opens that photo.
trial_register 10 two-starts "two starts at the same moment leave one window, which opens both photos"

two_starts_pids=()
two_starts_photos=("$TRIAL_ROOT/samples/citrus.jpg" "$TRIAL_ROOT/samples/animal-bee-2mp.jpg")

two_starts_second() {
  trial_program_exec "${two_starts_photos[1]}" &
  two_starts_pids+=($!)
}

two_starts_ended() { ! kill -0 "$1" 2>/dev/null; }
two_starts_one_ended() { two_starts_ended "${two_starts_pids[0]}" || two_starts_ended "${two_starts_pids[1]:-0}"; }
two_starts_titled() { xdotool search --all --onlyvisible --pid "$1" --name "^$2\$" >/dev/null 2>&1; }

# Ends what a try left running: the start that stayed, or both when neither handed over.
two_starts_stop() {
  local pid
  for pid in "${two_starts_pids[@]}"; do
    trial_program_pid=$pid
    trial_program_stop
  done
  two_starts_pids=()
}

two_starts_try() {
  local try=$1 status=0 ended="" stayed="" index
  two_starts_stop
  trial_new_home
  trial_program_exec "${two_starts_photos[0]}" &
  two_starts_pids+=($!)
  trial_action two_starts_second
  if ((${#two_starts_pids[@]} < 2)); then
    trial_log "two-starts try $try: there was no second start"
    return 1
  fi
  if ! trial_wait_for 60 two_starts_one_ended; then
    trial_log "two-starts try $try: both are still running (two windows)"
    trial_shot "$TRIAL_OUT/two-starts-$try-both.png"
    return 1
  fi
  for index in 1 0; do
    if two_starts_ended "${two_starts_pids[$index]}"; then ended=$index; else stayed=$index; fi
  done
  wait "${two_starts_pids[$ended]}" || status=$?
  if ((status != 0)); then
    trial_log "two-starts try $try: the start that ended ended with status $status (see $TRIAL_HOME/program.txt)"
    return 1
  fi
  if [[ -z "$stayed" ]]; then
    trial_log "two-starts try $try: neither stayed (see $TRIAL_HOME/program.txt)"
    return 1
  fi
  if ! trial_wait_for 60 two_starts_titled "${two_starts_pids[$stayed]}" "$(basename "${two_starts_photos[$ended]}")"; then
    trial_log "two-starts try $try: the window that stayed did not open the other start's photo"
    trial_shot "$TRIAL_OUT/two-starts-$try-photo.png"
    return 1
  fi
}

trial_point_two-starts() {
  trial_repeat "$1" two_starts_try
  two_starts_stop
}
