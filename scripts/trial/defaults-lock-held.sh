# "Define Current Settings as Defaults" (Help menu, its action) while another process holds the
# settings' lock, as lock-held-moves holds it: the box that comes must not say they are saved (it
# shows the info icon, not the plain "have been saved" box), and the file must not hold them. Tries
# take turns. On odd ones the holder keeps the lock and the user quits (Ctrl+Q) a few seconds later:
# an alert must come down over the window, the program still running 3 s after it settled, and its
# OK must end the program with status 0. On even ones the holder lets go: a second box, without an
# icon, must come, the file holding the defaults by then, and Ctrl+Q must then end the program at
# once. The boxes of the first two tries and the alert of the last odd one stay to look at.
trial_register 36 defaults-lock-held "defaults defined while another process holds the settings lock are told saved only once written, and a quit that cannot save them says so"

defaults_lock_file() { echo "$TRIAL_HOME/config/Tamsor/Tamsor.plist"; }
defaults_lock_written() { grep -qs 'name="startupLayerSettings"' "$(defaults_lock_file)"; }
defaults_lock_box() { trial_window "Default Settings"; }
defaults_lock_box_gone() { [[ -z "$(defaults_lock_box)" ]]; }
defaults_lock_running() { kill -0 "$trial_program_pid" 2>/dev/null; }

# Holds the lock until defaults_lock_let_go.
defaults_lock_hold() {
  # The last try's word must not be taken for this holder's.
  rm -f "$TRIAL_OUT/defaults-lock-held-holder.txt"
  python3 -c '
import fcntl, sys, time
lock = open(sys.argv[1], "a")
fcntl.flock(lock, fcntl.LOCK_EX)
print("held", flush=True)
time.sleep(300)
' "$(defaults_lock_file).lock" >"$TRIAL_OUT/defaults-lock-held-holder.txt" &
  defaults_lock_holder=$!
  trial_wait_for 10 grep -qs held "$TRIAL_OUT/defaults-lock-held-holder.txt"
}
defaults_lock_let_go() {
  [[ -n "${defaults_lock_holder:-}" ]] || return 0
  kill "$defaults_lock_holder" 2>/dev/null || true
  wait "$defaults_lock_holder" 2>/dev/null || true
  defaults_lock_holder=""
}

# Help, then "Define Current Settings as Defaults", its third item.
defaults_lock_define() {
  local x y w h
  read -r x y w h < <(trial_window_geometry "$TRIAL_WINDOW")
  trial_click $((x + 210)) $((y + 11))
  sleep 1
  trial_click $((x + 300)) $((y + 101))
  trial_move 5 5
}

# Waits for a "Default Settings" box, keeps its picture in $1 and prints "icon" when the info icon
# shows at its left (teal), else "plain"; nothing when no box came within $2 seconds.
defaults_lock_box_seen() {
  local picture=$1 box x y w h
  trial_wait_for "$2" eval '[[ -n "$(defaults_lock_box)" ]]' || return 0
  box=$(defaults_lock_box)
  sleep 1
  read -r x y w h < <(trial_window_geometry "$box")
  trial_judge grab-screen "$x" "$y" "$w" "$h" "$picture" || return 0
  if [[ "$(convert "$picture" -crop 100x100+0+0 +repage -fx '(g - r > 0.15 && b - r > 0.15) ? 1 : 0' \
    -format '%[fx:mean > 0.05 ? 1 : 0]' info:)" == 1 ]]; then
    echo icon
  else
    echo plain
  fi
}

# Closes the box with its OK (Return), as a user does.
defaults_lock_box_close() {
  local box
  box=$(defaults_lock_box)
  [[ -n "$box" ]] || return 0
  xdotool windowactivate --sync "$box" 2>/dev/null || true
  trial_key Return
  trial_wait_for 10 defaults_lock_box_gone
}

# The area an alert drops into, across the middle of the window's top, as quit-failed-save judges it.
defaults_lock_alert_area() {
  local x y w h
  read -r x y w h < <(trial_window_geometry "$TRIAL_WINDOW")
  echo $((x + w / 2 - 280)) $((y + 40)) 560 40
}
defaults_lock_alert_down() {
  local area x y w h
  read -r -a area < <(defaults_lock_alert_area)
  ! trial_judge as-before "${area[@]}" "$1" || return 1
  read -r x y w h < <(trial_window_geometry "$TRIAL_WINDOW")
  trial_judge settled "$TRIAL_WINDOW" $((w / 2 - 280)) 40 560 40
}
defaults_lock_alert_or_end() { ! defaults_lock_running || defaults_lock_alert_down "$1" 2>/dev/null; }

defaults_lock_quit() {
  xdotool windowactivate --sync "$TRIAL_WINDOW" 2>/dev/null || true
  trial_key ctrl+q
  trial_move 5 5
}

defaults_lock_try() {
  local try=$1 keeps=$(($1 % 2)) seen failed="" box="$TRIAL_OUT/$TRIAL_POINT-$1-box.png"
  trial_program_stop
  trial_program_start "$TRIAL_ROOT/samples/citrus.jpg" || return 1
  trial_move 5 5
  if ! trial_wait_for 180 trial_program_idle; then
    trial_log "$TRIAL_POINT try $try: the program never took input"
    return 1
  fi
  defaults_lock_hold || { trial_log "$TRIAL_POINT try $try: the lock could not be held"; return 1; }
  # Each step is judged, also after one that failed, so that the log tells every part.
  trial_action defaults_lock_define
  seen=$(defaults_lock_box_seen "$box" 20)
  [[ "$seen" == icon ]] || failed+=" while the lock was held the defaults' box was '${seen:-none}', not the one with the info icon (see $box);"
  ! defaults_lock_written || failed+=" the file held the defaults while another process held the lock;"
  defaults_lock_box_close || failed+=" the box did not go with Return;"
  [[ -n "$failed" || $try -eq 1 ]] || rm -f "$box"

  if ((keeps == 0)); then
    defaults_lock_let_go
    box="$TRIAL_OUT/$TRIAL_POINT-$try-saved.png"
    seen=$(defaults_lock_box_seen "$box" 20)
    [[ "$seen" == plain ]] || failed+=" once the lock was let go the box was '${seen:-none}', not the plain one (see $box);"
    defaults_lock_written || failed+=" once the lock was let go the file lacked the defaults;"
    defaults_lock_box_close || failed+=" the box did not go with Return;"
    [[ -n "$failed" || $try -eq 2 ]] || rm -f "$box"
    defaults_lock_quit
    trial_program_ended "$try" "Ctrl+Q once the defaults were saved" 20 || failed+=" the quit;"
  else
    # The quit waits for the lock up to the saves' bound (10 s since the defaults' save first waited).
    local before="$TRIAL_OUT/$TRIAL_POINT-$try-before.png" alert="$TRIAL_OUT/$TRIAL_POINT-$try-alert.png"
    trial_shot "$before"
    defaults_lock_quit
    if ! trial_wait_for 60 defaults_lock_alert_or_end "$before"; then
      failed+=" no alert came down after Ctrl+Q (see $alert);"
      trial_shot "$alert"
    elif ! defaults_lock_running; then
      failed+=" the program ended after Ctrl+Q with nothing said in its window;"
    else
      sleep 3
      trial_shot "$alert"
      if defaults_lock_running; then
        local x y w h
        read -r x y w h < <(trial_window_geometry "$TRIAL_WINDOW")
        trial_click $((x + w / 2)) $((y + 168))
        trial_move 5 5
        trial_program_ended "$try" "the alert's OK" 30 || failed+=" the alert's OK;"
      else
        failed+=" the program ended while its alert showed;"
      fi
      [[ -n "$failed" || $try -eq $defaults_lock_last_odd ]] || rm -f "$alert"
    fi
    rm -f "$before"
    ! defaults_lock_written || failed+=" the file holds the defaults, though the lock was held until the program ended;"
  fi
  defaults_lock_let_go
  if [[ -n "$failed" ]]; then
    trial_log "$TRIAL_POINT try $try:$failed"
    return 1
  fi
}

trial_point_defaults-lock-held() {
  defaults_lock_last_odd=$((($1 - 1) / 2 * 2 + 1))
  trial_repeat "$1" defaults_lock_try
}
