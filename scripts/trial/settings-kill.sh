# A kill at any moment of a settings save never leaves the settings file missing or empty: the window
# is moved again and again (it saves its place at every move), and the program is killed (SIGKILL) at
# a random moment among those saves. The file must then be whole, hold the value it started with and
# one of the places the moves saved.
trial_register 21 settings-kill "a program killed while it saves its settings leaves the settings file whole"

settings_kill_places=(100 140 180 220 260 300)

# Moves the window through the places, over and over, until it is killed.
settings_kill_moves() {
  local x
  while :; do
    for x in "${settings_kill_places[@]}"; do
      xdotool windowmove "$TRIAL_WINDOW" "$x" 150 2>/dev/null || return 0
    done
  done
}

# Prints the saved place's x, or nothing; fails when the file is not whole settings that hold the
# start's value.
settings_kill_read() {
  python3 - "$1" <<'PY'
import re, sys, xml.etree.ElementTree as tree
root = tree.parse(sys.argv[1]).getroot()
values = {value.get("name"): value.get("val") for value in root.iter("VALUE")}
if root.tag != "PROPERTIES" or values.get("SxInfoWizardControllerShouldOpen_tamsorStartupTips") != "0":
    sys.exit(1)
place = re.match(r"\D*(-?\d+) ", values.get("windowSavedState") or "")
print(place.group(1) if place else "")
PY
}

settings_kill_mover=""
settings_kill_start_moves() {
  settings_kill_moves &
  settings_kill_mover=$!
}

settings_kill_try() {
  local try=$1 settings saved ms
  trial_program_stop
  trial_program_start || return 1
  settings="$TRIAL_HOME/config/Tamsor/Tamsor.plist"
  trial_judge strip "$TRIAL_WINDOW" >/dev/null || { trial_log "settings-kill try $try: no strip"; return 1; }
  settings_kill_mover=""
  trial_action settings_kill_start_moves
  ms=$((300 + RANDOM % 1500))
  sleep "$((ms / 1000)).$(printf '%03d' $((ms % 1000)))"
  kill -9 "$trial_program_pid" 2>/dev/null || true
  wait "$trial_program_pid" 2>/dev/null || true
  if [[ -n "$settings_kill_mover" ]]; then
    kill "$settings_kill_mover" 2>/dev/null || true
    wait "$settings_kill_mover" 2>/dev/null || true
  fi
  trial_program_pid="" TRIAL_WINDOW=""
  if [[ ! -s "$settings" ]]; then
    trial_log "settings-kill try $try: killed after $ms ms, the settings file is missing or empty"
    return 1
  fi
  if ! saved=$(settings_kill_read "$settings"); then
    trial_log "settings-kill try $try: killed after $ms ms, the settings file is not whole"
    cp "$settings" "$TRIAL_OUT/settings-kill-$try.plist"
    return 1
  fi
  # The place is the frame's, which the window manager may offset: one of the moves' places, or near.
  if [[ -z "$saved" ]] || ! printf '%s\n' "${settings_kill_places[@]}" | awk -v x="$saved" '
      {d = x - $1; if (d < 0) d = -d; if (d <= 12) found = 1} END {exit !found}'; then
    trial_log "settings-kill try $try: killed after $ms ms, the file holds no place a move saved (\"$saved\")"
    return 1
  fi
  # A kill that cut a save short leaves its hidden temporary file (the file itself is whole).
  local cut
  cut=$(find "$TRIAL_HOME/config/Tamsor" -maxdepth 1 -name '.Tamsor.plist_temp*' | wc -l)
  ((cut == 0)) || settings_kill_cut=$((settings_kill_cut + 1))
  trial_log "settings-kill try $try: killed after $ms ms, the file is whole and holds the place x=$saved" \
    "$( ((cut == 0)) || echo "(the kill cut a save short)")"
}

settings_kill_cut=0
trial_point_settings-kill() {
  trial_repeat "$1" settings_kill_try
  trial_log "settings-kill: $settings_kill_cut of $1 kills cut a save short"
}
