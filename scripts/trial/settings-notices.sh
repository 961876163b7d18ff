# The user's settings that cannot be read or saved are told in the window, once. The tries take
# turns: a settings file with a typo (its action: the typo, written before the start) must bring an
# alert down over the top of the window at start; a save that fails (its action: a folder put in the
# settings file's place, then the window moved away and back, which saves its place) must bring one
# down. Each must go with its OK button below the message, and not come back (after the save
# failed again).
trial_register 19 settings-notices "settings that cannot be read or saved are told in the window, once"

settings_notices_file() { echo "$TRIAL_HOME/config/Tamsor/Tamsor.plist"; }

# Saves fail from now on: a folder holding a file where the settings file was.
settings_notices_break_saves() {
  local file
  file=$(settings_notices_file)
  # The program may save between the removal and the folder: again until the folder is there.
  for _ in $(seq 20); do
    rm -f "$file"
    mkdir "$file" 2>/dev/null && touch "$file/inside" && return 0
  done
  return 1
}

# A typo in the closing tag: the whole file is refused.
settings_notices_typo() {
  printf '%s\n' '<?xml version="1.0" encoding="UTF-8"?>' '<PROPERTIES>' \
    '  <VALUE name="SxInfoWizardControllerShouldOpen_tamsorStartupTips" val="0"/>' \
    '</PROPERTEIS>' >"$(settings_notices_file)"
}

# The area the alert drops into, on the screen ("X Y W H"), as save-names judges it.
settings_notices_area() {
  local x y w h
  read -r x y w h < <(trial_window_geometry "$TRIAL_WINDOW")
  echo $((x + w / 2 - 280)) $((y + 40)) 560 40
}
settings_notices_settled() {
  local x y w h
  read -r x y w h < <(trial_window_geometry "$TRIAL_WINDOW")
  trial_judge settled "$TRIAL_WINDOW" $((w / 2 - 280)) 40 560 40
}
settings_notices_as_before() {
  local area
  read -r -a area < <(settings_notices_area)
  trial_judge as-before "${area[@]}" "$1"
}
settings_notices_ok() {
  local x y w h
  read -r x y w h < <(trial_window_geometry "$TRIAL_WINDOW")
  trial_click $((x + w / 2)) $((y + 168))
  trial_move 5 5
}

# Moves the window away and back to where it was: each move saves its place.
settings_notices_move_away_and_back() {
  local x y w h left top
  read -r x y w h < <(trial_window_geometry "$TRIAL_WINDOW")
  read -r left top < <(xprop -id "$TRIAL_WINDOW" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g' | awk '{print $1, $3}')
  xdotool windowmove "$TRIAL_WINDOW" $((x - left + 40)) $((y - top + 30))
  trial_wait_for 20 eval '[[ "$(trial_window_geometry "$TRIAL_WINDOW" | cut -d" " -f1)" == "$((x + 40))" ]]' || true
  sleep 0.5
  xdotool windowmove "$TRIAL_WINDOW" $((x - left)) $((y - top))
  trial_wait_for 20 eval '[[ "$(trial_window_geometry "$TRIAL_WINDOW")" == "$x $y $w $h" ]]'
}

# An alert is over the window: the area, settled, goes with the OK button below the message. Once
# gone, none comes back (after another failed save, when $2 says how to make one).
settings_notices_told_once() {
  local try=$1 again=${2:-} with="$TRIAL_OUT/settings-notices-$try-alert.png"
  local without="$TRIAL_OUT/settings-notices-$try-without.png"
  settings_notices_settled || true
  trial_shot "$with"
  settings_notices_ok
  if ! trial_wait_for 30 eval '! settings_notices_as_before "$with"'; then
    trial_log "settings-notices try $try: no alert went with an OK button"
    return 1
  fi
  settings_notices_settled || true
  trial_shot "$without"
  [[ -z "$again" ]] || "$again" || true
  sleep 3
  if ! settings_notices_settled || ! settings_notices_as_before "$without"; then
    trial_log "settings-notices try $try: an alert came again"
    trial_shot "$TRIAL_OUT/settings-notices-$try-again.png"
    return 1
  fi
  rm -f "$with" "$without"
}

settings_notices_try() {
  local try=$1 kind=$((($1 - 1) % 2))
  trial_program_stop
  trial_new_home
  [[ $kind -ne 0 ]] || trial_action settings_notices_typo
  trial_move 5 5
  # An alert over the window disables its tool buttons, which the idle judge looks at: the start
  # with a typo opens no photo, whose drawing would change the area after the alert's OK too, and
  # waits for the judge a while only.
  if [[ $kind -eq 0 ]]; then
    trial_program_start_again || return 1
    trial_wait_for 20 trial_program_idle || true
    settings_notices_settled || true
  elif ! trial_program_start_again "$TRIAL_ROOT/samples/citrus.jpg"; then
    return 1
  elif ! trial_wait_for 180 trial_program_idle; then
    trial_log "settings-notices try $try: the program never took input"
    return 1
  fi
  case $kind in
    0) settings_notices_told_once "$try" || return 1 ;;
    1)
      trial_action settings_notices_break_saves
      settings_notices_move_away_and_back || true
      settings_notices_told_once "$try" settings_notices_move_away_and_back || return 1
      ;;
  esac
}

trial_point_settings-notices() {
  trial_repeat "$1" settings_notices_try
}
