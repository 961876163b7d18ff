# A preset the user saves under a factory preset's name stays theirs: the browser's first category
# shown at the first start (Chalk), Ctrl+Shift+S, the name "Chalk 01", OK to "Replace Preset?",
# then the program ended and started twice more with the same home. Passes when the preset file
# holds the user's bytes after both starts, its factory thumbnail did not come back, and a factory
# file cut short meanwhile (as an older first start under a file-size limit left it) is whole again.
trial_register 13 preset-own-name "a preset saved under a factory name stays the user's through two starts"

preset_own_name_saved() { ! cmp -s "$1" "$2"; }

preset_own_name_quit() {
  trial_key ctrl+q
  if ! trial_wait_for 60 trial_program_gone; then
    trial_program_stop
    return 1
  fi
  wait "$trial_program_pid" 2>/dev/null || true
}

preset_own_name_try() {
  local try=$1 chalk factory mine
  trial_program_stop
  trial_program_start "$TRIAL_ROOT/samples/citrus.jpg" || return 1
  chalk="$TRIAL_HOME/config/Tamsor/EffectPresets/Chalk"
  factory="$TRIAL_OUT/preset-own-name-$try-factory.pre"
  cp "$chalk/Chalk 01.pre" "$factory"
  trial_wait_for 120 trial_program_idle || { trial_log "try $try: the program never took input"; return 1; }

  trial_key ctrl+shift+s
  sleep 1
  trial_type "Chalk 01"
  trial_key Return
  # The question "Replace Preset?" is drawn inside the window; OK is its default button.
  sleep 3
  trial_action trial_key Return
  if ! trial_wait_for 60 preset_own_name_saved "$chalk/Chalk 01.pre" "$factory"; then
    trial_log "try $try: the preset was not saved"
    trial_shot "$TRIAL_OUT/preset-own-name-$try-not-saved.png"
    return 1
  fi
  trial_wait_for 60 trial_program_idle || true
  mine="$TRIAL_OUT/preset-own-name-$try-mine.pre"
  cp "$chalk/Chalk 01.pre" "$mine"
  preset_own_name_quit || { trial_log "try $try: Ctrl+Q did not end the program"; return 1; }

  # A factory thumbnail cut short, as an older version's first start under a file-size limit left it.
  local whole="$TRIAL_OUT/preset-own-name-$try-whole.jpg"
  cp "$chalk/Chalk 02.jpg" "$whole"
  truncate -s 3000 "$chalk/Chalk 02.jpg"
  for start in 1 2; do
    trial_program_start_again || return 1
    trial_wait_for 120 trial_program_idle || true
    preset_own_name_quit || { trial_log "try $try: start $start did not end"; return 1; }
    if ! cmp -s "$chalk/Chalk 01.pre" "$mine"; then
      trial_log "try $try: after start $start the preset holds $(stat -c %s "$chalk/Chalk 01.pre") bytes," \
        "not the user's $(stat -c %s "$mine")$(cmp -s "$chalk/Chalk 01.pre" "$factory" && echo ' (the factory bytes)')"
      return 1
    fi
    if [[ -e "$chalk/Chalk 01.jpg" ]]; then
      trial_log "try $try: after start $start the factory thumbnail is back beside the user's preset"
      return 1
    fi
  done
  if ! cmp -s "$chalk/Chalk 02.jpg" "$whole"; then
    trial_log "try $try: the thumbnail cut short was not made whole"
    return 1
  fi
  rm -f "$factory" "$mine" "$whole"
  trial_log "try $try: the user's preset kept through two starts, the cut thumbnail made whole"
}

trial_point_preset-own-name() {
  trial_repeat "$1" preset_own_name_try
}
