# The program's own files held by another process's write lease that it does not let go of when
# asked (until it is told to, well within the kernel's own break time; the holder of the point
# leased-photo-window). A start beside a leased Tamsor.plist must show its window within 10 s and
# say over it what it waits for; once let go the notice goes, and the user's own value in the file
# is still there after the program saved its place onto it. A start beside a leased
# Color History.plist must show its window within 10 s, and the history's colour stays in the file.
# With the program running, a save meeting a lease (the window's place, saved as it is resized)
# must leave the window painting (the category strip along the new bottom) and answering; once let
# go, the new place is in the file, and Alt+F4 ends the program.
trial_register 56 leased-settings-window "a start or a save beside a leased settings file or colour history never holds the window, and nothing is lost once let go"

leased_settings_mark='<VALUE name="trialUserMark" val="the user'"'"'s own"/>'

# Starts a holder of the file $1 (marks beside it: $1.held ...); its pid in leased_settings_holder_pid.
leased_settings_hold() {
  rm -f "$1.held" "$1.held.let-go-now" "$1.held.let-go" "$1.held.asked"
  leased_window_holder "$1" "$1.held" 2>"$1.holder.txt" &
  leased_settings_holder_pid=$!
  trial_wait_for 20 test -e "$1.held" && return 0
  trial_log "$TRIAL_POINT: the holder took no lease on $(basename "$1"): $(head -n 3 "$1.holder.txt")"
  return 1
}

leased_settings_end_holder() {
  [[ -n "${leased_settings_holder_pid:-}" ]] || return 0
  kill "$leased_settings_holder_pid" 2>/dev/null || true
  wait "$leased_settings_holder_pid" 2>/dev/null || true
  leased_settings_holder_pid=""
}

# Lets go of the lease on $1 (the point's action) and waits until the holder did.
leased_settings_let_go() {
  trial_action touch "$1.held.let-go-now"
  trial_wait_for 10 test -e "$1.held.let-go"
}

# Starts the program (with the photo $3, if given) beside the leased file $2; false unless its
# window shows within 10 s.
leased_settings_start() {
  local try=$1 file=$2 began elapsed
  began=$(date +%s%N)
  trial_program_start_again ${3:+"$3"} || return 1
  elapsed=$((($(date +%s%N) - began) / 1000000))
  if ((elapsed > 10000)); then
    trial_log "$TRIAL_POINT try $try: beside a leased $(basename "$file") the window took $elapsed ms to show"
    return 1
  fi
  trial_log "$TRIAL_POINT try $try: beside a leased $(basename "$file") the window showed in $elapsed ms"
  if ! leased_window_lease_listed "$file"; then
    trial_log "$TRIAL_POINT try $try: the lease on $(basename "$file") went before the window showed"
    return 1
  fi
}

# Alt+F4 ends the program within 10 s.
leased_settings_quit() {
  xdotool windowactivate --sync "$TRIAL_WINDOW" >/dev/null 2>&1 || true
  trial_key alt+F4
  trial_program_ended "$1" "Alt+F4" 10
}

# A start beside a leased Tamsor.plist: the window at once with the notice, which goes once let go;
# the user's value stays in the file the program saved its place onto as it ended.
leased_settings_start_beside_settings() {
  local try=$1 settings="$TRIAL_HOME/config/Tamsor/Tamsor.plist"
  sed -i "s|</PROPERTIES>|  $leased_settings_mark\n</PROPERTIES>|" "$settings"
  leased_settings_hold "$settings" || return 1
  leased_settings_start "$try" "$settings" || return 1
  trial_move 5 5
  if ! trial_wait_for 10 eval '[[ -n "$(leased_window_notice)" ]]'; then
    trial_log "$TRIAL_POINT try $try: no notice says the window waits for Tamsor.plist"
    trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-no-notice.png"
    return 1
  fi
  leased_settings_let_go "$settings" || return 1
  if ! trial_wait_for 10 eval '[[ -z "$(leased_window_notice)" ]]'; then
    trial_log "$TRIAL_POINT try $try: let go, the notice of the wait for Tamsor.plist stays"
    trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-notice-stays.png"
    return 1
  fi
  leased_settings_end_holder
  leased_settings_quit "$try" || return 1
  if ! grep -qF "$leased_settings_mark" "$settings" || ! grep -q 'name="windowSavedState"' "$settings"; then
    trial_log "$TRIAL_POINT try $try: after the start beside a leased Tamsor.plist it lacks the user's value or the" \
      "window's place: $(tr -d '\n' <"$settings" | head -c 600)"
    return 1
  fi
}

# A start beside a leased Color History.plist: the window at once; the history's colour stays.
leased_settings_start_beside_history() {
  local try=$1 history="$TRIAL_HOME/config/Tamsor/Color History.plist"
  cat >"$history" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="alpha0" val="255"/>
  <VALUE name="blue0" val="33"/>
  <VALUE name="green0" val="22"/>
  <VALUE name="red0" val="11"/>
</PROPERTIES>
PLIST
  leased_settings_hold "$history" || return 1
  cp "$TRIAL_ROOT/samples/citrus.jpg" "$TRIAL_HOME/photo.jpg"
  leased_settings_start "$try" "$history" "$TRIAL_HOME/photo.jpg" || return 1
  if ! trial_wait_for 60 trial_program_idle; then
    trial_log "$TRIAL_POINT try $try: beside a leased Color History.plist the program never took input"
    return 1
  fi
  leased_settings_let_go "$history" || return 1
  leased_settings_end_holder
  leased_settings_quit "$try" || return 1
  if ! grep -q 'name="red0" val="11"' "$history" || ! grep -q 'name="blue0" val="33"' "$history"; then
    trial_log "$TRIAL_POINT try $try: the colour history lost its colour: $(tr -d '\n' <"$history" | head -c 600)"
    return 1
  fi
}

# The window's place saved while Tamsor.plist is leased (and the photo's, opened as the lease is
# taken): the window paints at its new size and answers; once let go, the place is in the file.
leased_settings_save_meets_lease() {
  local try=$1 settings="$TRIAL_HOME/config/Tamsor/Tamsor.plist" width height inode before
  trial_program_start_again "$TRIAL_HOME/photo.jpg" || return 1
  trial_move 5 5
  if ! trial_wait_for 60 trial_program_idle; then
    trial_log "$TRIAL_POINT try $try: the program never took input"
    return 1
  fi
  before=$(grep -o 'name="windowSavedState" val="[^"]*"' "$settings" || true)
  leased_settings_hold "$settings" || return 1
  inode=$(stat -c %i "$settings")
  read -r _ _ width height < <(trial_window_geometry "$TRIAL_WINDOW")
  if ((width >= 1300)); then width=1150 height=720; else width=1450 height=860; fi
  trial_action trial_place_window "$width" "$height" 40 60 || true
  # The category strip along the new bottom is painted: the window draws while its save waits.
  if ! trial_wait_for 10 eval '[[ "$(trial_window_geometry "$TRIAL_WINDOW" | cut -d" " -f3-)" == "$width $height" ]] &&
      trial_judge strip "$TRIAL_WINDOW" >/dev/null && trial_program_idle'; then
    trial_log "$TRIAL_POINT try $try: resized to $width x $height while Tamsor.plist was leased, the window did not" \
      "paint or answer (window: $(trial_window_geometry "$TRIAL_WINDOW"))"
    trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-resized.png"
    return 1
  fi
  if [[ "$(stat -c %i "$settings")" != "$inode" ]] || ! leased_window_lease_listed "$settings"; then
    trial_log "$TRIAL_POINT try $try: the save did not wait for the holder of Tamsor.plist to let go"
    return 1
  fi
  leased_settings_let_go "$settings" || return 1
  leased_settings_end_holder
  if ! trial_wait_for 10 eval '[[ "$(grep -o "name=\"windowSavedState\" val=\"[^\"]*\"" "$settings" || true)" != "$before" ]]'; then
    trial_log "$TRIAL_POINT try $try: let go, the window's new place is not in Tamsor.plist ($before)"
    return 1
  fi
  leased_settings_quit "$try" || return 1
  if ! grep -qF "$leased_settings_mark" "$settings"; then
    trial_log "$TRIAL_POINT try $try: Tamsor.plist lost the user's value: $(tr -d '\n' <"$settings" | head -c 600)"
    return 1
  fi
}

leased_settings_try() {
  local try=$1 ok=1
  trial_new_home
  leased_settings_start_beside_settings "$try" || ok=""
  leased_settings_end_holder
  trial_stop_home_programs
  if [[ -n "$ok" ]]; then
    leased_settings_start_beside_history "$try" || ok=""
    leased_settings_end_holder
    trial_stop_home_programs
  fi
  if [[ -n "$ok" ]]; then
    leased_settings_save_meets_lease "$try" || ok=""
    leased_settings_end_holder
    trial_stop_home_programs
  fi
  [[ -n "$ok" ]]
}

trial_point_leased-settings-window() {
  trial_repeat "$1" leased_settings_try
}
