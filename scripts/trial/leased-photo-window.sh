# A photo another process holds a write lease on and does not let go of when asked (until it is
# told to, well within the kernel's own break time), given to the window as its first start's photo
# and by Get Photo. While it waits the window must say so (its notice, centred at the top of the
# view, following a resize: the window paints), and quit at once by Alt+F4 while the lease is still
# held; once let go, the photo must open (its name the window's title, the notice gone). Odd tries
# open the first start's photo once let go and quit while waiting for one taken by Get Photo, even
# tries the other way round.
trial_register 54 leased-photo-window "a window waiting for a leased photo paints, says so, quits at once and opens it once let go"

leased_window_photo="$TRIAL_ROOT/samples/citrus.jpg"

# Holds a write lease on $1 and makes $2 once it does; lets go only once $2.let-go-now exists
# (asked to by the kernel or not), then makes $2.let-go. Ends by itself after ten minutes.
leased_window_holder() {
  exec python3 -c 'import fcntl, os, signal, sys, time
path, ready = sys.argv[1], sys.argv[2]
descriptor = os.open(path, os.O_RDWR)
signal.signal(signal.SIGIO, lambda signum, frame: open(ready + ".asked", "w").close())
fcntl.fcntl(descriptor, fcntl.F_SETLEASE, fcntl.F_WRLCK)
open(ready, "w").close()
deadline = time.time() + 600
while time.time() < deadline and not os.path.exists(ready + ".let-go-now"):
    time.sleep(0.05)
fcntl.fcntl(descriptor, fcntl.F_SETLEASE, fcntl.F_UNLCK)
open(ready + ".let-go", "w").close()' "$1" "$2"
}

# Starts a holder of a copy of the photo at $1 (marks beside it: $1.held ...); its pid in
# leased_window_holder_pid.
leased_window_hold() {
  cp "$leased_window_photo" "$1"
  leased_window_holder "$1" "$1.held" 2>"$1.holder.txt" &
  leased_window_holder_pid=$!
  trial_wait_for 20 test -e "$1.held" && return 0
  trial_log "$TRIAL_POINT: the holder took no lease: $(head -n 3 "$1.holder.txt")"
  return 1
}

leased_window_end_holder() {
  kill "$leased_window_holder_pid" 2>/dev/null || true
  wait "$leased_window_holder_pid" 2>/dev/null || true
}

# Whether the kernel still lists a lease on the file $1 (held, or being broken).
leased_window_lease_listed() {
  local inode
  inode=$(stat -c %i "$1") || return 1
  grep -E "^[0-9]+: +LEASE .*:$inode " /proc/locks >/dev/null
}

# The notice's box now ("X Y W H" in the window), empty when none shows.
leased_window_notice() { trial_judge notice "$TRIAL_WINDOW" 2>/dev/null || true; }

# Whether the notice shows centred at the top of the view of the window as it is now: its middle
# within 3 pixels of the view's (the view leaves the right column's 256 pixels), its top 20 below
# the view's.
leased_window_notice_centred() {
  local notice width x y w
  notice=$(leased_window_notice)
  [[ -n "$notice" ]] || return 1
  read -r x y w _ <<<"$notice"
  width=$(trial_window_geometry "$TRIAL_WINDOW" | cut -d" " -f3)
  local middle=$((x + w / 2)) viewMiddle=$(((width - 256) / 2))
  ((middle - viewMiddle <= 3 && viewMiddle - middle <= 3 && y >= 100 && y <= 112))
}

# The wait as the window shows it: the notice centred, then again once the window is resized.
leased_window_shows_wait() {
  local try=$1 file=$2 width height
  if ! trial_wait_for 30 leased_window_notice_centred; then
    trial_log "$TRIAL_POINT try $try: no notice of the wait for $(basename "$file") (notice: '$(leased_window_notice)')"
    trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-no-notice.png"
    return 1
  fi
  read -r _ _ width height < <(trial_window_geometry "$TRIAL_WINDOW")
  if ((width >= 1300)); then width=1150 height=720; else width=1450 height=860; fi
  trial_action trial_place_window "$width" "$height" 40 60 || true
  if ! trial_wait_for 10 eval '[[ "$(trial_window_geometry "$TRIAL_WINDOW" | cut -d" " -f3-)" == "$width $height" ]] &&
      leased_window_notice_centred'; then
    trial_log "$TRIAL_POINT try $try: resized to $width x $height, the notice is not centred in the view" \
      "(notice: '$(leased_window_notice)', window: $(trial_window_geometry "$TRIAL_WINDOW"))"
    trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-resized.png"
    return 1
  fi
  leased_window_lease_listed "$file" && return 0
  trial_log "$TRIAL_POINT try $try: the lease on $(basename "$file") went while the window showed its wait"
  return 1
}

# Let go: the photo opens, its name the title, and the notice goes.
leased_window_opens() {
  local try=$1 file=$2 name
  name=$(basename "$file")
  trial_action touch "$file.held.let-go-now"
  if ! trial_wait_for 20 eval 'trial_program_titled "$name" && [[ -z "$(leased_window_notice)" ]]'; then
    trial_log "$TRIAL_POINT try $try: let go, $name did not open (notice: '$(leased_window_notice)')"
    trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-let-go.png"
    return 1
  fi
}

# Alt+F4 while waiting: the program ends at once, the lease still held.
leased_window_quits() {
  local try=$1 file=$2
  trial_action trial_key alt+F4
  trial_program_ended "$try" "Alt+F4 while waiting for $(basename "$file")" 20 || return 1
  if [[ -e "$file.held.let-go" ]] || ! leased_window_lease_listed "$file"; then
    trial_log "$TRIAL_POINT try $try: the program ended only once the lease on $(basename "$file") had gone"
    return 1
  fi
}

# Get Photo with the path of $2 typed into the dialog.
leased_window_get_photo() {
  local try=$1 file=$2
  if ! trial_wait_for 180 trial_program_idle; then
    trial_log "$TRIAL_POINT try $try: the program never took input"
    return 1
  fi
  trial_move 5 5
  xdotool windowactivate --sync "$TRIAL_WINDOW" 2>/dev/null || true
  trial_action trial_key ctrl+o
  if ! trial_wait_for 60 eval '[[ -n "$(trial_window "Image Selection")" ]]'; then
    trial_log "$TRIAL_POINT try $try: Get Photo showed no dialog"
    return 1
  fi
  sleep 1
  trial_action trial_type "$file"
  trial_action trial_key Return
  trial_wait_for 10 eval '[[ -z "$(trial_window "Image Selection")" ]]' || true
}

leased_window_try() {
  local try=$1 folder="$TRIAL_OUT/leased-window-$try" first second ok=1
  rm -rf "$folder"
  mkdir -p "$folder"
  first="$folder/first-$try.jpg" second="$folder/chosen-$try.jpg"
  trial_new_home

  # The first start's photo.
  leased_window_hold "$first" || return 1
  if ! trial_program_start_again "$first"; then
    leased_window_end_holder
    return 1
  fi
  trial_move 5 5
  leased_window_shows_wait "$try" "$first" || ok=""
  if [[ -n "$ok" ]]; then
    if ((try % 2 == 1)); then leased_window_opens "$try" "$first" || ok=""; else leased_window_quits "$try" "$first" || ok=""; fi
  fi
  leased_window_end_holder

  # Get Photo: in the same program once its photo opened, in a new one with a photo of its own.
  if [[ -n "$ok" ]] && ((try % 2 == 0)); then
    cp "$leased_window_photo" "$folder/own-$try.jpg"
    trial_program_start_again "$folder/own-$try.jpg" || ok=""
  fi
  if [[ -n "$ok" ]]; then
    leased_window_hold "$second" || ok=""
  fi
  if [[ -n "$ok" ]]; then
    leased_window_get_photo "$try" "$second" && leased_window_shows_wait "$try" "$second" || ok=""
    if [[ -n "$ok" ]]; then
      if ((try % 2 == 1)); then leased_window_quits "$try" "$second" || ok=""; else leased_window_opens "$try" "$second" || ok=""; fi
    fi
    leased_window_end_holder
  fi
  trial_stop_home_programs
  [[ -n "$ok" ]] || return 1
  trial_log "$TRIAL_POINT try $try: the waits showed, $( ((try % 2 == 1)) && echo "the first start's photo opened once let go, Get Photo's wait quit" || echo "the first start's wait quit, Get Photo's photo opened once let go")"
  rm -rf "$folder"
}

trial_point_leased-photo-window() {
  trial_repeat "$1" leased_window_try
}
