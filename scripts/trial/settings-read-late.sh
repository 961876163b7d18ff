# Tamsor.plist holding the favourites Chalk 01 and Chalk 03, the preset browser closed and a saved
# window place, held by another process's lease as the program starts with a photo (the holder of
# the point leased-settings-window). While it waits the window is at its own first place with the
# browser open and no stars (the judges' control), and the user stars Chalk 05 (a long press, then
# its star). Once let go the window must go to the file's place, the browser close as the file
# keeps it, and the file hold the three stars with the browser still closed; opened again (Tab
# twice), the browser must show the three stars lit, favourites first, and no star on the others.
trial_register 66 settings-read-late "a settings file read late keeps the file's favourites, window place and panel states, with the user's own changes laid over, and the stars shown follow the file"

read_late_place="300 200 1100 700"

read_late_value() {
  grep -o "name=\"$1\" val=\"[^\"]*\"" "$TRIAL_HOME/config/Tamsor/Tamsor.plist" | sed 's/.*val="//; s/"$//' || true
}

# The mean colour "R G B" of the 10x10 square centred on ($1, $2) of the window.
read_late_colour_at() {
  local x y w h square="$TRIAL_OUT/$TRIAL_POINT-square.png"
  read -r x y w h < <(trial_window_geometry "$TRIAL_WINDOW")
  trial_judge grab-screen $((x + $1 - 5)) $((y + $2 - 5)) 10 10 "$square" >/dev/null 2>&1 || return 1
  convert "$square" -resize '1x1!' -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]\n' info:
}

# The browser's thumbnails (1 the first, at most 5) whose star shows lit: the warm gold of a
# favourite's star at the thumbnail's top right; the photo is grey, so nothing else there is warm.
read_late_stars() {
  local n r g b h lit=""
  read_late_colours=""
  read -r _ _ _ h < <(trial_window_geometry "$TRIAL_WINDOW")
  for n in 1 2 3 4 5; do
    read -r r g b < <(read_late_colour_at $((44 + (n - 1) * 81 + 22)) $((h - 92))) || continue
    ((r > 150 && r - b > 70)) && lit+=$n
    read_late_colours+="$n: $r $g $b; "
  done
  # What the judge saw, for a try that fails.
  echo "$lit <- $read_late_colours" >>"$TRIAL_OUT/$TRIAL_POINT-stars.txt"
  echo "$lit"
}

read_late_size() { trial_window_geometry "$TRIAL_WINDOW" | cut -d" " -f3-; }

read_late_try() {
  local try=$1 settings stars
  trial_new_home
  settings="$TRIAL_HOME/config/Tamsor/Tamsor.plist"
  cat >"$settings" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="PresetManagerOpened" val="0"/>
  <VALUE name="SxInfoWizardControllerShouldOpen_tamsorStartupTips" val="0"/>
  <VALUE name="presetFavString" val="Chalk 01;Chalk 03;"/>
  <VALUE name="windowSavedState" val="$read_late_place"/>
</PROPERTIES>
PLIST
  convert "$TRIAL_ROOT/samples/citrus.jpg" -colorspace Gray "$TRIAL_HOME/photo.jpg"
  leased_settings_hold "$settings" || return 1
  leased_settings_start "$try" "$settings" "$TRIAL_HOME/photo.jpg" || return 1
  trial_move 5 5
  # A first start's tips, as the window takes it for one until it has read the file: the user
  # closes them.
  trial_wait_for 20 eval 'trial_program_idle || { trial_key Escape; sleep 1; false; }' || true
  if ! trial_program_idle; then
    trial_log "$TRIAL_POINT try $try: beside a leased Tamsor.plist the program never took input"
    trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-busy.png"
    return 1
  fi
  sleep 1
  # The control: without the file the window has a place of its own and shows no star.
  stars=$(read_late_stars)
  if [[ "$(read_late_size)" == "${read_late_place#* * }" || -n "$stars" ]]; then
    trial_log "$TRIAL_POINT try $try: while Tamsor.plist was held the window was $(read_late_size) with stars '$stars'"
    trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-waiting.png"
    return 1
  fi
  favourites_two_star "$TRIAL_WINDOW" $((44 + 4 * 81))
  trial_log "$TRIAL_POINT try $try: starred Chalk 05 while held: stars lit '$(read_late_stars)'"
  leased_settings_let_go "$settings" || return 1
  leased_settings_end_holder
  if ! trial_wait_for 10 eval '[[ "$(read_late_size)" == "${read_late_place#* * }" ]]'; then
    trial_log "$TRIAL_POINT try $try: let go, the window stayed $(read_late_size), not the file's ${read_late_place#* * }"
    trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-place.png"
    return 1
  fi
  if ! trial_wait_for 10 eval '[[ "$(read_late_value presetFavString)" == "Chalk 01;Chalk 03;Chalk 05;" ]]' ||
    [[ "$(read_late_value PresetManagerOpened)" != 0 ]]; then
    trial_log "$TRIAL_POINT try $try: let go, the file holds the favourites '$(read_late_value presetFavString)'," \
      "the browser opened '$(read_late_value PresetManagerOpened)'"
    return 1
  fi
  # The browser slides away, which a busy machine draws late.
  if ! trial_wait_for 10 eval '[[ -z "$(read_late_stars)" ]]'; then
    stars=$(read_late_stars)
    trial_log "$TRIAL_POINT try $try: let go, the browser stays open (stars lit '$stars')"
    trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-browser.png"
    return 1
  fi
  # Tab hides the open column, then opens both.
  xdotool windowactivate --sync "$TRIAL_WINDOW" >/dev/null 2>&1 || true
  trial_key Tab
  sleep 1
  trial_key Tab
  if ! trial_wait_for 10 eval '[[ "$(read_late_stars)" == 123 ]]'; then
    trial_log "$TRIAL_POINT try $try: opened again, the browser shows stars lit on '$(read_late_stars)', not 123"
    trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-stars.png"
    return 1
  fi
  leased_settings_quit "$try" || return 1
  if [[ "$(read_late_value presetFavString)" != "Chalk 01;Chalk 03;Chalk 05;" ||
    "$(read_late_value windowSavedState)" != *" ${read_late_place#* * }"* ]]; then
    trial_log "$TRIAL_POINT try $try: after the quit the file holds: $(tr -d '\n' <"$settings" | head -c 600)"
    return 1
  fi
  trial_log "$TRIAL_POINT try $try: the file's place and closed browser, stars 123, the file" \
    "'$(read_late_value presetFavString)' '$(read_late_value windowSavedState)'"
}

read_late_one() {
  local ok=0
  read_late_try "$1" || ok=1
  leased_settings_end_holder
  trial_stop_home_programs
  return "$ok"
}

trial_point_settings-read-late() {
  trial_repeat "$1" read_late_one
}
