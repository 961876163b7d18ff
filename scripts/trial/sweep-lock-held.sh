# A start with a photo while another process holds "<config>/Tamsor/Processes/sweep.lock" (as one
# stopped in its start's sweep does), and a start where every flock is refused with ENOLCK (as on a
# network home without a lock service). Each window must come, with the photo drawn and taking
# input, within a second of the slower of the starts with nothing held just before and after it
# (the machine's load moves them all), and Crop must show and apply the photo, judged from the
# screen as crop-two-processes does. The refused locks are the trial's preloaded library
# (trial_step_shim, trial tooling, not part of the program) with TRIAL_NO_FLOCK.
trial_register 43 sweep-lock-held "with the sweep lock held by another process, or locks refused, the window comes as fast and Crop works"

sweep_lock_photo="$TRIAL_ROOT/samples/citrus.jpg"
sweep_lock_shim=""

sweep_lock_make_shim() {
  trial_step_shim && sweep_lock_shim=$TRIAL_STEP_SHIM
}

# Starts the program with the photo in the current home ($1: the library that refuses flock, to
# preload, or nothing); sweep_lock_seconds holds how long its window took to come with the photo
# drawn, taking input.
sweep_lock_launch() {
  local started ended
  started=$(date +%s%N)
  if [[ -n "${1:-}" ]]; then
    TRIAL_NO_FLOCK=1 LD_PRELOAD="$1" trial_program_exec "$sweep_lock_photo" &
  else
    trial_program_exec "$sweep_lock_photo" &
  fi
  trial_program_pid=$!
  sweep_lock_wait_window && trial_wait_for 180 trial_program_idle || return 1
  ended=$(date +%s%N)
  sweep_lock_seconds=$(awk -v a="$started" -v b="$ended" 'BEGIN { printf "%.2f", (b - a) / 1e9 }')
}

# As trial_program_start_again waits: the program's main window, focused.
sweep_lock_wait_window() {
  local focused
  TRIAL_WINDOW=""
  for _ in $(seq 1200); do
    focused=$(xdotool getwindowfocus 2>/dev/null || true)
    if [[ -n "$focused" && "$(xdotool getwindowpid "$focused" 2>/dev/null)" == "$trial_program_pid" ]] &&
      xdotool search --onlyvisible --pid "$trial_program_pid" 2>/dev/null | grep -qx "$focused"; then
      TRIAL_WINDOW=$focused
      return 0
    fi
    kill -0 "$trial_program_pid" 2>/dev/null || break
    sleep 0.1
  done
  return 1
}

# Crop in the window shows the photo, and Apply leaves its drawing in the view. $1 the try, $2 the case.
sweep_lock_crop() {
  local try=$1 what=$2 x y w h
  if ! trial_wait_for 180 trial_program_idle || ! trial_place_window 1200 800 10 60 ||
    ! trial_wait_for 180 trial_program_idle; then
    trial_log "sweep-lock-held try $try ($what): the window never took input at its place"
    trial_shot "$TRIAL_OUT/sweep-lock-held-$try-$what-window.png"
    return 1
  fi
  read -r x y w h < <(trial_window_geometry "$TRIAL_WINDOW")
  trial_action trial_click $((x + crop_two_button[0])) $((y + crop_two_button[1]))
  trial_move $((x + 1000)) $((y + 45))
  if ! trial_wait_for 30 crop_two_panel_shown "$TRIAL_OUT/sweep-lock-held-$try-$what-panel.png"; then
    trial_log "sweep-lock-held try $try ($what): no crop panel came (the area shows ${crop_two_shown:-nothing settled})"
    trial_shot "$TRIAL_OUT/sweep-lock-held-$try-$what-crop.png"
    return 1
  fi
  if ! crop_two_is_citrus "$crop_two_shown" "${crop_two_inside[2]}" "${crop_two_inside[3]}"; then
    trial_log "sweep-lock-held try $try ($what): the crop panel does not show the photo ($crop_two_shown)"
    trial_shot "$TRIAL_OUT/sweep-lock-held-$try-$what-crop.png"
    return 1
  fi
  crop_two_apply_and_judge "$x" "$y" "sweep-lock-held try $try ($what)" "$TRIAL_OUT/sweep-lock-held-$try-$what" || return 1
  rm -f "$TRIAL_OUT/sweep-lock-held-$try-$what-"*.png
}

sweep_lock_holder_stop() {
  [[ -n "${sweep_lock_holder:-}" ]] || return 0
  kill "$sweep_lock_holder" 2>/dev/null || true
  wait "$sweep_lock_holder" 2>/dev/null || true
  sweep_lock_holder=""
}


# A start with nothing held, in a home of its own, only timed; sweep_lock_plain holds its seconds.
sweep_lock_plain_start() {
  trial_new_home
  if ! sweep_lock_launch; then
    trial_log "sweep-lock-held try $1: the window did not come with nothing held"
    trial_program_stop
    return 1
  fi
  sweep_lock_plain=$sweep_lock_seconds
  trial_program_stop
}

# Whether the window of the start timed as $1 seconds came within a second of the starts with
# nothing held just before and after it ($2 and $3): the load of the machine moves both alike.
sweep_lock_as_fast() {
  [[ "$(awk -v a="$1" -v b="$2" -v c="$3" 'BEGIN { print (a <= (b > c ? b : c) + 1.0) }')" == 1 ]]
}

sweep_lock_try() {
  local try=$1 lock before held between refused after ok=0
  trial_program_stop
  sweep_lock_plain_start "$try" || return 1
  before=$sweep_lock_plain

  # Another process holds the sweep lock, made where the program keeps it in the new home.
  trial_new_home
  lock="$TRIAL_HOME/config/Tamsor/Processes/sweep.lock"
  mkdir -p "$(dirname "$lock")"
  python3 -c '
import fcntl, sys, time
lock = open(sys.argv[1], "a")
fcntl.flock(lock, fcntl.LOCK_EX)
open(sys.argv[2], "w").close()
time.sleep(900)
' "$lock" "$lock.held" &
  sweep_lock_holder=$!
  if ! trial_wait_for 20 test -e "$lock.held"; then
    trial_log "sweep-lock-held try $try: the other process never held the lock"
    sweep_lock_holder_stop
    return 1
  fi
  if ! sweep_lock_launch; then
    trial_log "sweep-lock-held try $try (lock held): the window did not come"
    sweep_lock_holder_stop
    trial_program_stop
    return 1
  fi
  held=$sweep_lock_seconds
  sweep_lock_crop "$try" held || ok=1
  sweep_lock_holder_stop
  trial_program_stop

  sweep_lock_plain_start "$try" || return 1
  between=$sweep_lock_plain
  trial_new_home
  if ! sweep_lock_launch "$sweep_lock_shim"; then
    trial_log "sweep-lock-held try $try (locks refused): the window did not come"
    trial_program_stop
    return 1
  fi
  refused=$sweep_lock_seconds
  sweep_lock_crop "$try" refused || ok=1
  trial_program_stop
  sweep_lock_plain_start "$try" || return 1
  after=$sweep_lock_plain

  trial_log "sweep-lock-held try $try: windows after $before, $between and $after s with nothing held, $held s with the lock held, $refused s with locks refused"
  if ! sweep_lock_as_fast "$held" "$before" "$between"; then
    trial_log "sweep-lock-held try $try: with the lock held the window came more than a second later"
    ok=1
  fi
  if ! sweep_lock_as_fast "$refused" "$between" "$after"; then
    trial_log "sweep-lock-held try $try: with locks refused the window came more than a second later"
    ok=1
  fi
  return $ok
}

trial_point_sweep-lock-held() {
  if ! sweep_lock_make_shim; then
    trial_log "sweep-lock-held: the refused locks could not be made"
    trial_result 0 "$1"
    return
  fi
  trial_repeat "$1" sweep_lock_try
}
