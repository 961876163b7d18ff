# A drawing from the command line (./run.sh PHOTO OUT, a 6000x4000 photo, its own Xvfb as without a
# display) interrupted at moments spread over the whole run: Ctrl+C as a terminal sends it (SIGINT
# to run.sh's process group: run.sh, its Xvfb and the program), SIGINT to run.sh alone, and SIGTERM
# to the group or to run.sh alone, in turn. Each must end the run at once with 130 (SIGINT) or 143
# (SIGTERM), leave no crash report, the earlier drawing at the output name as it was and nothing
# else beside it, and no X server of the run behind. interrupt-drawing-hang-up does the same with
# SIGHUP (a closed terminal) to the group or to run.sh alone, in turn, which must end it with 129.
trial_register 55 interrupt-drawing "an interrupted command-line drawing ends cleanly by its signal"
trial_register 70 interrupt-drawing-hang-up "a hung-up command-line drawing ends cleanly by its signal"

interrupt_photo=""
interrupt_run_ms=0
interrupt_hang_up=""

interrupt_make_photo() {
  [[ -n "$interrupt_photo" ]] && return 0
  if ! /usr/bin/convert -version 2>/dev/null | grep -q ImageMagick; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends imagemagick >&2 || return 1
  fi
  interrupt_photo="$TRIAL_OUT/interrupt-photo.jpg"
  /usr/bin/convert "$TRIAL_ROOT/samples/citrus.jpg" -resize '6000x4000!' -quality 92 "$interrupt_photo"
}

# run.sh as from a terminal: a process group (and session) of its own, the signals not ignored, no
# display, the trial's home.
interrupt_start() {
  local output=$1
  HOME="$TRIAL_HOME" XDG_CONFIG_HOME="$TRIAL_HOME/config" XDG_DATA_HOME="$TRIAL_HOME/data" \
    XDG_CACHE_HOME="$TRIAL_HOME/cache" TAMSOR_WEB_SERVER=127.0.0.1:9 \
    setsid env -u DISPLAY --default-signal=INT,TERM,HUP "$TRIAL_ROOT/run.sh" "$interrupt_photo" "$output" \
    >>"$TRIAL_HOME/program.txt" 2>&1 &
  interrupt_pid=$!
}

# The X servers run.sh starts that nobody waits for any more.
interrupt_orphaned_servers() {
  local status
  for status in /proc/[0-9]*/status; do
    grep -q '^PPid:[[:space:]]*1$' "$status" 2>/dev/null || continue
    tr '\0' ' ' <"${status%/status}/cmdline" 2>/dev/null | grep -q '^Xvfb -displayfd 3 -screen 0 1920x1200x24' &&
      echo "${status%/status}"
  done | sort
}

interrupt_measure() {
  local folder="$TRIAL_OUT/interrupt-measure" start status=0
  ((interrupt_run_ms > 0)) && return 0
  trial_new_home
  rm -rf "$folder"
  mkdir -p "$folder"
  start=$(date +%s%N)
  interrupt_start "$folder/drawing.png"
  wait "$interrupt_pid" || status=$?
  interrupt_run_ms=$((($(date +%s%N) - start) / 1000000))
  if ((status != 0)) || [[ ! -s "$folder/drawing.png" ]]; then
    trial_log "interrupt-drawing: a whole run failed with status $status (see $TRIAL_HOME/program.txt)"
    return 1
  fi
  trial_log "interrupt-drawing: a whole run takes ${interrupt_run_ms} ms"
  rm -rf "$folder"
}

interrupt_send() { kill -s "$1" -- "$2"; }

# Whether the run (a child not yet waited for) is still at work, not ended.
interrupt_running() {
  local state
  state=$(sed -n 's/^State:[[:space:]]*\([A-Z]\).*/\1/p' "/proc/$1/status" 2>/dev/null)
  [[ -n "$state" && "$state" != Z ]]
}

# Whether a program or run sent a signal (try $1, $2 saying what was sent) ended as it should: with
# status $3 as wanted ($4), no crash report in the home, and nothing but drawing.png in the folder
# $5. Logged when not.
interrupt_ended_cleanly() {
  local try=$1 what=$2 status=$3 wanted=$4 listing
  listing=$(LC_ALL=C ls -A "$5" | tr '\n' '|')
  if ((status != wanted)); then
    trial_log "$TRIAL_POINT try $try: $what: status $status, not $wanted (see $TRIAL_HOME/program.txt)"
    return 1
  fi
  if [[ -n "$(find "$TRIAL_HOME" -name '*.dmp')" ]]; then
    trial_log "$TRIAL_POINT try $try: $what: a crash report was written"
    return 1
  fi
  if [[ "$listing" != "drawing.png|" ]]; then
    trial_log "$TRIAL_POINT try $try: $what: the folder holds $listing"
    return 1
  fi
}

interrupt_try() {
  local try=$1 folder earlier signal target wanted status=0 moment_ms servers_before attempt
  trial_new_home
  folder="$TRIAL_OUT/interrupt-$try"
  rm -rf "$folder"
  mkdir -p "$folder"
  earlier="$TRIAL_OUT/interrupt-$try-earlier.png"
  cp "$TRIAL_ROOT/samples/portrait-astronaut.png" "$earlier"
  cp "$earlier" "$folder/drawing.png"
  case $((try % 4)) in
    1) signal=INT target=group wanted=130 ;;
    2) signal=TERM target=script wanted=143 ;;
    3) signal=INT target=script wanted=130 ;;
    0) signal=TERM target=group wanted=143 ;;
  esac
  if [[ -n "$interrupt_hang_up" ]]; then
    signal=HUP wanted=129
    ((try % 2 == 1)) && target=group || target=script
  fi
  servers_before=$(interrupt_orphaned_servers)
  # From the start to near the end of a whole run, in even steps over the tries. A run that ended
  # before its moment came (the machine's load fell) was not interrupted: the whole run is taken
  # as shorter and the try made again.
  for attempt in 1 2 3 4; do
    moment_ms=$((interrupt_run_ms * 95 * (try - 1) / (100 * TRIAL_TRIES_OF_POINT)))
    interrupt_start "$folder/drawing.png"
    sleep "$(printf '%d.%03d' $((moment_ms / 1000)) $((moment_ms % 1000)))"
    interrupt_running "$interrupt_pid" || ((attempt == 4)) && break
    wait "$interrupt_pid" || true
    interrupt_run_ms=$((interrupt_run_ms * 85 / 100))
    trial_log "interrupt-drawing try $try: the run ended before ${moment_ms} ms; a whole run now taken as ${interrupt_run_ms} ms"
    rm -rf "$folder"
    mkdir -p "$folder"
    cp "$earlier" "$folder/drawing.png"
  done
  if [[ $target == group ]]; then
    trial_action interrupt_send "$signal" "-$interrupt_pid"
  else
    trial_action interrupt_send "$signal" "$interrupt_pid"
  fi
  if ! trial_wait_for 60 eval '! interrupt_running "$interrupt_pid"'; then
    trial_log "interrupt-drawing try $try: SIG$signal to the $target at ${moment_ms} ms: still running after a minute"
    kill -9 -- "-$interrupt_pid" 2>/dev/null || true
  fi
  wait "$interrupt_pid" || status=$?

  local what="SIG$signal to the $target at ${moment_ms} ms"
  interrupt_ended_cleanly "$try" "$what" "$status" "$wanted" "$folder" || return 1
  if ! cmp -s "$earlier" "$folder/drawing.png"; then
    trial_log "interrupt-drawing try $try: $what: the earlier drawing changed"
    return 1
  fi
  if [[ "$(interrupt_orphaned_servers)" != "$servers_before" ]]; then
    trial_log "interrupt-drawing try $try: $what: the run's X server was left running"
    return 1
  fi
  rm -rf "$folder" "$earlier"
}

trial_point_interrupt-drawing() {
  TRIAL_TRIES_OF_POINT=$1
  if ! interrupt_make_photo || ! interrupt_measure; then
    trial_log "interrupt-drawing: no photo or no whole run to interrupt"
    trial_result 0 "$1"
    return
  fi
  trial_repeat "$1" interrupt_try
}

trial_point_interrupt-drawing-hang-up() {
  interrupt_hang_up=1
  trial_point_interrupt-drawing "$1"
  interrupt_hang_up=""
}
