# Two windows of the program on one home at once, as the image editor's copy runs beside the user's
# own: the second has a runtime folder of its own, so it finds no channel of the first and takes no
# hand-over. Each stars another preset through the browser's edit mode (a long press on a
# thumbnail, then its star): the first Chalk 02, the second Chalk 03. Both quit; the settings file
# must then hold both stars.
trial_register 23 favourites-two-windows "stars given in two windows at once are both kept"

favourites_two_settings() { echo "$TRIAL_HOME/config/Tamsor/Tamsor.plist"; }

# The second program, as trial_program_exec but with a runtime folder of its own.
favourites_two_exec_second() {
  mkdir -p "$TRIAL_HOME/runtime2"
  chmod 700 "$TRIAL_HOME/runtime2"
  HOME="$TRIAL_HOME" XDG_CONFIG_HOME="$TRIAL_HOME/config" XDG_DATA_HOME="$TRIAL_HOME/data" \
    XDG_CACHE_HOME="$TRIAL_HOME/cache" XDG_RUNTIME_DIR="$TRIAL_HOME/runtime2" NO_AT_BRIDGE=1 \
    TAMSOR_WEB_SERVER=127.0.0.1:9 exec "$TRIAL_PROGRAM" "$@" >>"$TRIAL_HOME/program2.txt" 2>&1
}

favourites_two_window_of() { xdotool search --onlyvisible --pid "$1" --name '^citrus\.jpg$' 2>/dev/null | head -n 1; }

# Stars the browser's thumbnail at THUMB_X (from the window's left) in WINDOW: a long press opens
# the edit mode, whose stars sit at the thumbnails' top right; a click beside the browser ends it.
favourites_two_star() {
  local window=$1 thumbnail=$2 x y w h
  read -r x y w h < <(trial_window_geometry "$window")
  xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
  xdotool mousemove $((x + thumbnail)) $((y + h - 70)) mousedown 1
  sleep 1.5
  xdotool mouseup 1
  sleep 1
  trial_action trial_click $((x + thumbnail + 22)) $((y + h - 92))
  sleep 1
  trial_click $((x + w / 2)) $((y + 45))
  sleep 1
}

favourites_two_gone() { ! kill -0 "$1" 2>/dev/null; }

favourites_two_quit() {
  local window=$1 pid=$2
  xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
  trial_key alt+F4
  trial_wait_for 60 favourites_two_gone "$pid"
}

favourites_two_try() {
  local try=$1 first first_window second second_window saved
  trial_program_stop
  trial_program_start "$TRIAL_ROOT/samples/citrus.jpg" || return 1
  first=$trial_program_pid first_window=$TRIAL_WINDOW
  favourites_two_exec_second "$TRIAL_ROOT/samples/citrus.jpg" &
  second=$!
  if ! trial_wait_for 120 eval '[[ -n "$(favourites_two_window_of "$second")" ]]'; then
    trial_log "favourites-two-windows try $try: the second program showed no window (see $TRIAL_HOME/program2.txt)"
    kill "$second" 2>/dev/null || true
    wait "$second" 2>/dev/null || true
    return 1
  fi
  second_window=$(favourites_two_window_of "$second")
  TRIAL_WINDOW=$first_window
  trial_place_window 940 700 10 60
  TRIAL_WINDOW=$second_window
  trial_place_window 940 700 970 60
  local window
  for window in "$first_window" "$second_window"; do
    if ! trial_wait_for 180 trial_judge idle "$window"; then
      trial_log "favourites-two-windows try $try: a window never took input"
      trial_shot "$TRIAL_OUT/favourites-two-windows-$try-busy.png"
      kill "$second" 2>/dev/null || true
      wait "$second" 2>/dev/null || true
      return 1
    fi
  done
  # The browser's second thumbnail (Chalk 02) in the first, its third (Chalk 03) in the second.
  favourites_two_star "$first_window" 125
  favourites_two_star "$second_window" 206
  trial_shot "$TRIAL_OUT/favourites-two-windows-$try-starred.png"
  if ! favourites_two_quit "$first_window" "$first" || ! favourites_two_quit "$second_window" "$second"; then
    trial_log "favourites-two-windows try $try: Alt+F4 did not end both programs"
    kill "$second" 2>/dev/null || true
    wait "$second" 2>/dev/null || true
    return 1
  fi
  wait "$first" 2>/dev/null || true
  wait "$second" 2>/dev/null || true
  trial_program_pid="" TRIAL_WINDOW=""
  saved=$(grep -o 'name="presetFavString" val="[^"]*"' "$(favourites_two_settings)" || true)
  if [[ "$saved" != *'Chalk 02;'* || "$saved" != *'Chalk 03;'* ]]; then
    trial_log "favourites-two-windows try $try: the settings file holds ${saved:-no favourites}, not both stars"
    cp "$(favourites_two_settings)" "$TRIAL_OUT/favourites-two-windows-$try.plist" 2>/dev/null || true
    return 1
  fi
  rm -f "$TRIAL_OUT/favourites-two-windows-$try-starred.png"
  trial_log "favourites-two-windows try $try: the file holds $saved"
}

trial_point_favourites-two-windows() {
  trial_repeat "$1" favourites_two_try
}
