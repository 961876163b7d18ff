# A photo handed to a program that is stopped for longer than a start waits opens once, in that
# start's own window. The first program shows the citrus photo and is stopped (kill -STOP, the
# action); a second start with the bee photo gives up waiting for the receipt and opens a window of
# its own; then the first program goes on (kill -CONT). A start without a photo after that is served
# only once the first program has dealt with the lines that waited, and ends with status 0. Passes
# when the second start's window shows the bee and the first program's window shows the citrus and
# does not turn to the bee within 10 s after.
trial_register 48 handover-stopped "a photo handed to a stopped program opens only in the window of the start that gave up on it"

handover_stopped_photos=("$TRIAL_ROOT/samples/citrus.jpg" "$TRIAL_ROOT/samples/animal-bee-2mp.jpg")

handover_stopped_ended() { ! kill -0 "$1" 2>/dev/null; }
handover_stopped_titled() { xdotool search --all --onlyvisible --pid "$1" --name "^$2\$" >/dev/null 2>&1; }
handover_stopped_pause() { kill -STOP "$trial_program_pid"; }

handover_stopped_try() {
  local try=$1 first second empty status=0 citrus bee
  citrus=$(basename "${handover_stopped_photos[0]}")
  bee=$(basename "${handover_stopped_photos[1]}")
  trial_stop_home_programs
  trial_program_start "${handover_stopped_photos[0]}" || return 1
  first=$trial_program_pid
  if ! trial_wait_for 120 eval 'handover_stopped_titled "$first" "$citrus" && trial_program_idle'; then
    trial_log "$TRIAL_POINT try $try: the first program did not show the citrus photo"
    trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-first.png"
    return 1
  fi

  trial_action handover_stopped_pause
  trial_program_exec "${handover_stopped_photos[1]}" &
  second=$!
  trial_wait_for 60 eval 'handover_stopped_titled "$second" "$bee" || handover_stopped_ended "$second"' || true
  kill -CONT "$first" 2>/dev/null || true
  if handover_stopped_ended "$second"; then
    wait "$second" 2>/dev/null || status=$?
    trial_log "$TRIAL_POINT try $try: the second start ended (status $status) without a window of its own"
    return 1
  fi
  if ! handover_stopped_titled "$second" "$bee"; then
    trial_log "$TRIAL_POINT try $try: the second start's window did not show the bee"
    trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-second.png"
    return 1
  fi

  trial_program_exec &
  empty=$!
  if ! trial_wait_for 60 handover_stopped_ended "$empty"; then
    trial_log "$TRIAL_POINT try $try: the start without a photo was not served by the first program"
    trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-empty.png"
    return 1
  fi
  wait "$empty" 2>/dev/null || status=$?
  if ((status != 0)); then
    trial_log "$TRIAL_POINT try $try: the start without a photo ended with status $status"
    return 1
  fi
  for _ in $(seq 100); do
    if handover_stopped_titled "$first" "$bee"; then
      trial_log "$TRIAL_POINT try $try: the first program opened the bee too: it opened twice"
      trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-twice.png"
      return 1
    fi
    sleep 0.1
  done
  if ! handover_stopped_titled "$first" "$citrus" || ! handover_stopped_titled "$second" "$bee"; then
    trial_log "$TRIAL_POINT try $try: the windows show '$(xdotool getwindowname "$TRIAL_WINDOW" 2>/dev/null)'" \
      "and not each its own photo"
    trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-titles.png"
    return 1
  fi
  trial_log "$TRIAL_POINT try $try: the bee opened only in the second start's window"
}

trial_point_handover-stopped() {
  trial_repeat "$1" handover_stopped_try
  trial_stop_home_programs
}
