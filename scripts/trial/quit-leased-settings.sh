# A quit (Ctrl+Q on odd tries, Alt+F4 on even ones) while another process holds a write lease on
# Tamsor.plist that it does not let go of when asked (the holder of the point
# leased-settings-window), after the window was resized in that session.
# 65: the lease is held as the program starts, and the quit comes while the window's notice says it
# waits (at once, a moment later, or a few seconds later, by turns): the program must not crash (no
# status 139, no crash box); once let go it ends with status 0, and the file holds the user's own
# value and the window's new size over the place the file held.
# 67: the program starts with a photo, and the lease is taken once it answers: the window must go
# within 1 s of the key; the file is not written while the holder keeps it (on even tries a start
# meanwhile must show a window of its own within 10 s, not held at the settings' lock), and once
# let go the program ends with status 0 and the file holds the window's new size and the user's
# value.
trial_register 65 quit-leased-settings "a quit while the settings file is leased never crashes and the session's change is in the file once let go"
trial_register 67 quit-leased-settings-window "a quit with the settings file leased takes the window away within 1 s"

quit_leased_settings_file() { echo "$TRIAL_HOME/config/Tamsor/Tamsor.plist"; }

# Whether the window $1 is no longer shown: destroyed, or unmapped.
quit_leased_window_gone() {
  local state
  state=$(xwininfo -id "$1" 2>/dev/null | awk '/Map State:/ {print $NF}')
  [[ "$state" != IsViewable ]]
}

# The size the window is resized to, away from the one it has: "WIDTH HEIGHT".
quit_leased_new_size() {
  local width
  width=$(trial_window_geometry "$TRIAL_WINDOW" | cut -d" " -f3)
  if ((width >= 1300)); then echo 1150 720; else echo 1450 860; fi
}

# Resizes the window to $2 x $3 and waits until the manager gave it that size; $1 the try.
quit_leased_resize() {
  local try=$1 width=$2 height=$3
  trial_action trial_place_window "$width" "$height" 40 60 || true
  if ! trial_wait_for 10 eval '[[ "$(trial_window_geometry "$TRIAL_WINDOW" | cut -d" " -f3-)" == "$width $height" ]]'; then
    trial_log "$TRIAL_POINT try $try: the window did not take the size $width x $height"
    return 1
  fi
}

# The quit of try $1: Ctrl+Q on odd tries, Alt+F4 on even ones.
quit_leased_key() {
  xdotool windowactivate --sync "$TRIAL_WINDOW" >/dev/null 2>&1 || true
  if (($1 % 2)); then trial_key ctrl+q; else trial_key alt+F4; fi
}
quit_leased_key_name() { if (($1 % 2)); then echo Ctrl+Q; else echo Alt+F4; fi; }

# A crash box of the program's, closed (its process outlives the program it speaks for); false
# when none shows.
quit_leased_crash_box() {
  local box
  box=$(trial_window Exception)
  [[ -n "$box" ]] || return 1
  trial_shot "$TRIAL_OUT/$TRIAL_POINT-$1-crash.png"
  kill "$(xdotool getwindowpid "$box")" 2>/dev/null || true
}

# Once the holder let go: the program ends with status 0 and the file holds the user's value and
# the window's size $2 x $3; $1 the try.
quit_leased_written() {
  local try=$1 width=$2 height=$3 settings
  settings=$(quit_leased_settings_file)
  if quit_leased_crash_box "$try"; then
    trial_log "$TRIAL_POINT try $try: the program crashed (its crash box showed)"
    return 1
  fi
  leased_settings_let_go "$settings" || return 1
  leased_settings_end_holder
  trial_program_ended "$try" "letting go of Tamsor.plist after the quit" 60 || return 1
  if ! grep -qF "$leased_settings_mark" "$settings" ||
    ! grep -q "name=\"windowSavedState\" val=\"[0-9-]* [0-9-]* $width $height[ \"]" "$settings"; then
    trial_log "$TRIAL_POINT try $try: once let go Tamsor.plist lacks the user's value or the window's size" \
      "$width x $height: $(tr -d '\n' <"$settings" | head -c 600)"
    return 1
  fi
}

quit_leased_start_try() {
  local try=$1 settings width height ok=1
  trial_new_home
  settings=$(quit_leased_settings_file)
  # A place of the file's own, which the user's resize during the wait is to replace.
  sed -i "s|</PROPERTIES>|  $leased_settings_mark\n  <VALUE name=\"windowSavedState\" val=\"300 200 1100 700\"/>\n</PROPERTIES>|" "$settings"
  leased_settings_hold "$settings" || return 1
  leased_settings_start "$try" "$settings" || ok=""
  trial_move 5 5
  if [[ -n "$ok" ]] && ! trial_wait_for 10 eval '[[ -n "$(leased_window_notice)" ]]'; then
    trial_log "$TRIAL_POINT try $try: no notice says the window waits for Tamsor.plist"
    ok=""
  fi
  if [[ -n "$ok" ]]; then
    read -r width height < <(quit_leased_new_size)
    quit_leased_resize "$try" "$width" "$height" || ok=""
  fi
  if [[ -n "$ok" ]]; then
    # The quit at several moments of the wait.
    local delays=(0 0.7 2.5)
    sleep "${delays[$(((try - 1) % 3))]}"
    if ! leased_window_lease_listed "$settings" || [[ -z "$(leased_window_notice)" ]]; then
      trial_log "$TRIAL_POINT try $try: the wait for Tamsor.plist ended before the quit"
      ok=""
    fi
  fi
  if [[ -n "$ok" ]]; then
    trial_action quit_leased_key "$try"
    if ! trial_wait_for 10 eval 'quit_leased_window_gone "$TRIAL_WINDOW" || [[ -n "$(trial_window Exception)" ]]'; then
      trial_log "$TRIAL_POINT try $try: $(quit_leased_key_name "$try") did not take the window away"
      trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-running.png"
      ok=""
    fi
  fi
  [[ -z "$ok" ]] || quit_leased_written "$try" "$width" "$height" || ok=""
  leased_settings_end_holder
  trial_stop_home_programs
  [[ -n "$ok" ]]
}

quit_leased_window_try() {
  local try=$1 settings width height began elapsed ok=1 inode
  trial_new_home
  settings=$(quit_leased_settings_file)
  sed -i "s|</PROPERTIES>|  $leased_settings_mark\n</PROPERTIES>|" "$settings"
  cp "$TRIAL_ROOT/samples/citrus.jpg" "$TRIAL_HOME/photo.jpg"
  trial_program_start_again "$TRIAL_HOME/photo.jpg" || return 1
  trial_move 5 5
  if ! trial_wait_for 60 trial_program_idle; then
    trial_log "$TRIAL_POINT try $try: the program never took input"
    trial_stop_home_programs
    return 1
  fi
  leased_settings_hold "$settings" || ok=""
  if [[ -n "$ok" ]]; then
    read -r width height < <(quit_leased_new_size)
    quit_leased_resize "$try" "$width" "$height" || ok=""
  fi
  if [[ -n "$ok" ]]; then
    # Not read while held: a read would wait for the holder.
    inode=$(stat -c %i "$settings")
    began=$(date +%s%N)
    trial_action quit_leased_key "$try"
    while ! quit_leased_window_gone "$TRIAL_WINDOW" && (($(date +%s%N) - began < 10000000000)); do
      sleep 0.02
    done
    elapsed=$((($(date +%s%N) - began) / 1000000))
    if ! quit_leased_window_gone "$TRIAL_WINDOW" || ((elapsed > 1000)); then
      trial_log "$TRIAL_POINT try $try: after $(quit_leased_key_name "$try") the window stayed $elapsed ms"
      trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-stays.png"
      ok=""
    else
      trial_log "$TRIAL_POINT try $try: after $(quit_leased_key_name "$try") the window went in $elapsed ms"
    fi
  fi
  if [[ -n "$ok" ]] && { ! leased_window_lease_listed "$settings" || [[ "$(stat -c %i "$settings")" != "$inode" ]]; }; then
    trial_log "$TRIAL_POINT try $try: Tamsor.plist was written while its holder kept it"
    ok=""
  fi
  if [[ -n "$ok" ]] && ((try % 2 == 0)); then
    # A start while the program that ended waits for the holder opens a window of its own at once.
    # It is killed before the holder lets go: its own saves once it has read the file are not
    # what this point judges.
    local ending=$trial_program_pid
    leased_settings_start "$try" "$settings" || ok=""
    kill -9 "$trial_program_pid" 2>/dev/null || true
    wait "$trial_program_pid" 2>/dev/null || true
    trial_program_pid=$ending
  fi
  [[ -z "$ok" ]] || quit_leased_written "$try" "$width" "$height" || ok=""
  leased_settings_end_holder
  trial_stop_home_programs
  [[ -n "$ok" ]]
}

trial_point_quit-leased-settings() {
  trial_repeat "$1" quit_leased_start_try
}

trial_point_quit-leased-settings-window() {
  trial_repeat "$1" quit_leased_window_try
}
