# A setting the window saves while a drawing run of a second process ("-r PHOTO,OUT" over the same
# home, several seconds on a big photo) runs is in the settings file after both end: the window is
# moved and sized (it saves its place at once), closed, and the run ends after it having changed
# ImagePath. A start with that home must then bring the window where it was put, and the file must
# hold the run's photo too: each save writes its own changes onto the file as it is then.
trial_register 20 settings-during-run "a setting saved in the window during another process's drawing run stays after both end"

settings_during_run_size=(1100 700)
settings_during_run_photo=""

# The big photo, made once: the sample at four times its size.
settings_during_run_make_photo() {
  [[ -n "$settings_during_run_photo" ]] && return 0
  if ! /usr/bin/convert -version 2>/dev/null | grep -q ImageMagick; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends imagemagick >&2 || return 1
  fi
  settings_during_run_photo="$TRIAL_OUT/big.jpg"
  /usr/bin/convert "$TRIAL_ROOT/samples/citrus.jpg" -resize 400% "$settings_during_run_photo"
}

settings_during_run_ended() { ! kill -0 "$1" 2>/dev/null; }
settings_during_run_shown() { xdotool search --onlyvisible --pid "$1" >/dev/null 2>&1; }
settings_during_run_now() { trial_window_geometry "$TRIAL_WINDOW"; }

settings_during_run_try() {
  local try=$1 run status wanted settings
  trial_program_stop
  trial_program_start || return 1
  settings="$TRIAL_HOME/config/Tamsor/Tamsor.plist"
  trial_judge strip "$TRIAL_WINDOW" >/dev/null || { trial_log "settings-during-run try $try: no strip"; return 1; }
  trial_program_exec -r "$settings_during_run_photo,$TRIAL_HOME/drawing.png" &
  run=$!
  # Its window shows once it read the settings: from then on it holds the values it read.
  if ! trial_wait_for 60 settings_during_run_shown "$run"; then
    trial_log "settings-during-run try $try: the drawing run showed no window (see $TRIAL_HOME/program.txt)"
    kill -9 "$run" 2>/dev/null || true
    wait "$run" 2>/dev/null || true
    return 1
  fi
  xdotool windowactivate --sync "$TRIAL_WINDOW" >/dev/null 2>&1 || true
  trial_action trial_place_window "${settings_during_run_size[@]}" 300 200
  wanted="300 200 ${settings_during_run_size[*]}"
  # Not long: the run must still be drawing when the window closes.
  trial_wait_for 5 eval '[[ "$(settings_during_run_now)" == "$wanted" ]]' || true
  sleep 1
  xdotool windowactivate --sync "$TRIAL_WINDOW" >/dev/null 2>&1 || true
  trial_key alt+F4
  if ! trial_wait_for 60 trial_program_gone; then
    trial_log "settings-during-run try $try: Alt+F4 did not end the window's program"
    kill -9 "$run" 2>/dev/null || true
    wait "$run" 2>/dev/null || true
    return 1
  fi
  wait "$trial_program_pid" 2>/dev/null || true
  if settings_during_run_ended "$run"; then
    trial_log "settings-during-run try $try: the drawing run ended before the window did; make the photo bigger"
    wait "$run" 2>/dev/null || true
    return 1
  fi
  status=0
  wait "$run" || status=$?
  if ((status != 0)) || [[ ! -s "$TRIAL_HOME/drawing.png" ]]; then
    trial_log "settings-during-run try $try: the drawing run failed with status $status"
    return 1
  fi
  if ! grep -q "name=\"ImagePath\" val=\"[^\"]*big.jpg\"" "$settings"; then
    trial_log "settings-during-run try $try: the run's ImagePath is not in $settings"
    return 1
  fi
  trial_program_start_again || return 1
  if ! trial_window_stays_at "$wanted" 2; then
    trial_log "settings-during-run try $try: the next start brought the window at $trial_window_now, not $wanted"
    trial_shot "$TRIAL_OUT/settings-during-run-$try.png"
    cp "$settings" "$TRIAL_OUT/settings-during-run-$try.plist" 2>/dev/null || true
    return 1
  fi
}

trial_point_settings-during-run() {
  if ! settings_during_run_make_photo; then
    trial_log "settings-during-run: the big photo could not be made"
    trial_result 0 "$1"
    return
  fi
  trial_repeat "$1" settings_during_run_try
}
