# Another process holds the settings' lock (an flock on Tamsor.plist.lock that it keeps): the
# window is moved ten times (its action), and after each move File is clicked; its menu must show
# within a second, as the window answers a user at once. Once the holder lets go, the last place is
# saved without another move, and the next start brings the window there. The try's line gives the
# longest wait for the menu.
trial_register 25 lock-held-moves "window moves while another process holds the settings lock never freeze it"

lock_held_file() { echo "$TRIAL_HOME/config/Tamsor/Tamsor.plist"; }

# The area the File menu drops into, on the screen ("X Y W H").
lock_held_menu_area() {
  local x y w h
  read -r x y w h < <(trial_window_geometry "$TRIAL_WINDOW")
  echo $((x + 12)) $((y + 30)) 240 120
}

# Clicks File and prints how many milliseconds its menu took to show (nothing when it never did),
# then closes it.
lock_held_menu_wait() {
  local area closed="$TRIAL_OUT/lock-held-moves-closed.png" x y w h start shown=""
  read -r -a area < <(lock_held_menu_area)
  trial_judge grab-screen "${area[@]}" "$closed" || return 1
  read -r x y w h < <(trial_window_geometry "$TRIAL_WINDOW")
  start=$(date +%s%N)
  trial_click $((x + 23)) $((y + 11))
  for _ in $(seq 200); do
    if ! trial_judge as-before "${area[@]}" "$closed"; then
      shown=$(($(date +%s%N) - start))
      break
    fi
    sleep 0.05
  done
  trial_key Escape
  sleep 1
  [[ -n "$shown" ]] && echo $((shown / 1000000))
}

lock_held_try() {
  local try=$1 holder x y w h left top move waited longest=0 place wanted
  trial_program_stop
  trial_program_start "$TRIAL_ROOT/samples/citrus.jpg" || return 1
  trial_place_window 1100 700 200 150
  if ! trial_wait_for 180 trial_program_idle; then
    trial_log "lock-held-moves try $try: the program never took input"
    return 1
  fi
  python3 -c '
import fcntl, sys, time
lock = open(sys.argv[1], "a")
fcntl.flock(lock, fcntl.LOCK_EX)
print("held", flush=True)
time.sleep(300)
' "$(lock_held_file).lock" >"$TRIAL_OUT/lock-held-moves-holder.txt" &
  holder=$!
  trial_wait_for 10 grep -qs held "$TRIAL_OUT/lock-held-moves-holder.txt" || { kill "$holder"; return 1; }

  read -r left top < <(xprop -id "$TRIAL_WINDOW" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g' | awk '{print $1, $3}')
  for move in $(seq 10); do
    read -r x y w h < <(trial_window_geometry "$TRIAL_WINDOW")
    place="$((200 + move * 37 % 300)) $((150 + move * 23 % 200))"
    trial_action xdotool windowmove "$TRIAL_WINDOW" $((${place% *} - left)) $((${place#* } - top))
    trial_wait_for 10 eval '[[ "$(trial_window_geometry "$TRIAL_WINDOW" | cut -d" " -f1-2)" == "$place" ]]' || true
    waited=$(lock_held_menu_wait)
    if [[ -z "$waited" ]]; then
      trial_log "lock-held-moves try $try: after move $move the File menu did not show within 10 s"
      trial_shot "$TRIAL_OUT/lock-held-moves-$try-$move.png"
      kill "$holder" 2>/dev/null || true
      wait "$holder" 2>/dev/null || true
      return 1
    fi
    trial_log "lock-held-moves try $try: move $move, the menu showed after $waited ms"
    ((waited > longest)) && longest=$waited
  done
  wanted=$(trial_window_geometry "$TRIAL_WINDOW")
  # No save can have reached the file while the lock was held.
  if grep -q "name=\"windowSavedState\" val=\"$wanted " "$(lock_held_file)"; then
    trial_log "lock-held-moves try $try: the file held the window's place $wanted while another process held the lock"
    kill "$holder" 2>/dev/null || true
    wait "$holder" 2>/dev/null || true
    return 1
  fi
  kill "$holder" 2>/dev/null || true
  wait "$holder" 2>/dev/null || true
  # Saved by the window's own retry, without another move.
  if ! trial_wait_for 10 grep -q "name=\"windowSavedState\" val=\"$wanted " "$(lock_held_file)"; then
    trial_log "lock-held-moves try $try: once the lock was free the place $wanted was not saved" \
      "($(grep -o 'name="windowSavedState" val="[^"]*"' "$(lock_held_file)"))"
    return 1
  fi
  trial_close_and_start_again lock-held-moves "$try" || return 1
  if ! trial_window_stays_at "$wanted" 2; then
    trial_log "lock-held-moves try $try: the next start brought the window at $trial_window_now, not $wanted"
    return 1
  fi
  trial_log "lock-held-moves try $try: the longest wait for the menu after a move was $longest ms"
  if ((longest >= 1000)); then
    trial_log "lock-held-moves try $try: the window froze $longest ms"
    return 1
  fi
}

trial_point_lock-held-moves() {
  trial_repeat "$1" lock_held_try
}
