# A FIFO named as a photo or a project (fifo.jpg, fifo.hhp on alternate tries): a second start
# hands it over to the running window with the sample photo open, and the window must refuse it
# within a second (the alert drops over its top, seen by a look begun within a second), hold no reader on the FIFO, and still take the
# next hand-over (a real photo, its name in the title then). Given to -r, the run must end with
# status 3, the reason on the standard error and nothing written, within a second of the time a
# start takes to refuse a call that lacks its pair: starting the program alone takes most of a
# second on a busy machine.
trial_register 45 fifo-refused "a FIFO handed over or given to -r is refused within a second, the window answering"

fifo_refused_ms() { echo $((($(date +%s%N) - $1) / 1000000)); }

# The area the alert drops into, across the middle of the window's top.
fifo_refused_alert_area() {
  local x y w h
  read -r x y w h < <(trial_window_geometry "$TRIAL_WINDOW")
  echo $((x + w / 2 - 280)) $((y + 40)) 560 40
}
fifo_refused_alert_down() {
  local area
  read -r -a area < <(fifo_refused_alert_area)
  ! trial_judge as-before "${area[@]}" "$1"
}

# Whether a reader holds the FIFO open: the writing end then opens without waiting.
fifo_refused_has_reader() {
  python3 -c 'import os, sys
try:
    os.close(os.open(sys.argv[1], os.O_WRONLY | os.O_NONBLOCK))
except OSError:
    sys.exit(1)' "$1"
}

# The program with the arguments, its status and the time it ended written to $1 ("STATUS NS"), its
# process id to $1.pid.
fifo_refused_timed_run() {
  local record=$1 status=0
  shift
  trial_program_exec "$@" &
  echo $! >"$record.pid"
  wait $! || status=$?
  echo "$status $(date +%s%N)" >"$record"
}

fifo_refused_try() {
  local try=$1 folder name before since ms
  folder="$TRIAL_OUT/fifo-refused-$try"
  rm -rf "$folder"
  mkdir -p "$folder"
  if ((try % 2)); then name=fifo.jpg; else name=fifo.hhp; fi
  mkfifo "$folder/fifo.jpg" "$folder/fifo.hhp"
  cp "$TRIAL_ROOT/samples/animal-bee-2mp.jpg" "$folder/bee.jpg"

  trial_start_idle "$try" "$TRIAL_ROOT/samples/citrus.jpg" || return 1
  before="$TRIAL_OUT/$TRIAL_POINT-$try-before.png"
  trial_shot "$before"

  trial_action trial_hand_over "$folder/$name" || return 1
  since=$(date +%s%N)
  until fifo_refused_alert_down "$before"; do
    if (($(fifo_refused_ms "$since") > 1000)); then
      trial_log "$TRIAL_POINT try $try: no alert within a second of handing $name over"
      trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-no-alert.png"
      fifo_refused_has_reader "$folder/$name" && trial_log "$TRIAL_POINT try $try: the program waits on the FIFO"
      return 1
    fi
    sleep 0.05
  done
  ms=$(fifo_refused_ms "$since")
  if fifo_refused_has_reader "$folder/$name"; then
    trial_log "$TRIAL_POINT try $try: something holds $name open for reading"
    return 1
  fi
  # The window answers: the next hand-over opens.
  trial_hand_over "$folder/bee.jpg" || return 1
  if ! trial_wait_for 60 trial_program_titled bee.jpg; then
    trial_log "$TRIAL_POINT try $try: a photo handed over after $name did not open"
    trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-after.png"
    return 1
  fi

  # -r with the FIFO as the photo: ended with status 3 and the reason, within a second of the time
  # the same start takes to refuse a call without its pair (what a start costs on this machine now).
  local out="$folder/drawing.png" errors="$TRIAL_HOME/program.txt" plain took status end
  since=$(date +%s%N)
  fifo_refused_timed_run "$folder/plain" -r
  read -r status end <"$folder/plain"
  plain=$(((end - since) / 1000000))
  : >"$errors"
  since=$(date +%s%N)
  trial_action fifo_refused_timed_run "$folder/run" -r "$folder/fifo.jpg,$out" &
  local run=$!
  if ! trial_wait_for $(((plain + 5000) / 1000 + 1)) test -s "$folder/run"; then
    trial_log "$TRIAL_POINT try $try: -r with the FIFO did not end (a plain refusal took $plain ms)"
    [[ -s "$folder/run.pid" ]] && kill "$(cat "$folder/run.pid")" 2>/dev/null
    wait "$run" 2>/dev/null || true
    return 1
  fi
  wait "$run" 2>/dev/null || true
  read -r status end <"$folder/run"
  took=$(((end - since) / 1000000))
  if ((took > plain + 1000)); then
    trial_log "$TRIAL_POINT try $try: -r with the FIFO took $took ms, a plain refusal $plain ms"
    return 1
  fi
  if ((status != 3)) || [[ -e "$out" ]] || ! grep -q 'Tamsor: "fifo.jpg" could not be read as a picture (it is a named pipe' "$errors"; then
    trial_log "$TRIAL_POINT try $try: -r ended with $status: $(grep '^Tamsor' "$errors" | head -n 2)"
    return 1
  fi
  trial_log "$TRIAL_POINT try $try: the alert came $ms ms after the hand-over; -r ended in $took ms" \
    "($plain ms for a call without its pair)"
  rm -rf "$folder" "$before"
}

trial_point_fifo-refused() {
  trial_repeat "$1" fifo_refused_try
}
