# A window's favourites stay when another process sets a settings file with a typo aside: the
# window stars Chalk 02 (its action: the star, through the browser's edit mode), the file then gets
# a typo by hand, and a drawing run ("-r PHOTO,OUT") over the same home keeps it as
# "Tamsor (unreadable).plist" and saves a fresh file of its own. The window is moved (it saves its
# place at once); Tamsor.plist must then still hold the star.
trial_register 24 favourites-set-aside "a window's favourites stay when another process set the settings file aside"

favourites_set_aside_file() { echo "$TRIAL_HOME/config/Tamsor/Tamsor.plist"; }
favourites_set_aside_sum() { md5sum "$(favourites_set_aside_file)" 2>/dev/null | cut -d' ' -f1; }

favourites_set_aside_try() {
  local try=$1 run status before x y w h left top saved
  trial_program_stop
  trial_program_start "$TRIAL_ROOT/samples/citrus.jpg" || return 1
  trial_place_window 1100 700 300 200
  if ! trial_wait_for 180 trial_program_idle; then
    trial_log "favourites-set-aside try $try: the program never took input"
    return 1
  fi
  favourites_two_star "$TRIAL_WINDOW" 125
  trial_wait_for 10 grep -q 'Chalk 02;' "$(favourites_set_aside_file)" || true

  # A hand edit with a typo in the closing tag: the whole file is refused.
  sed -i 's#</PROPERTIES>#</PROPERTEIS>#' "$(favourites_set_aside_file)"
  trial_program_exec -r "$TRIAL_ROOT/samples/citrus.jpg,$TRIAL_HOME/drawing.png" &
  run=$!
  status=0
  wait "$run" || status=$?
  if ((status != 0)); then
    trial_log "favourites-set-aside try $try: the drawing run failed with status $status"
    return 1
  fi
  if [[ ! -f "$TRIAL_HOME/config/Tamsor/Tamsor (unreadable).plist" ]]; then
    trial_log "favourites-set-aside try $try: the run did not keep the file aside"
    return 1
  fi

  before=$(favourites_set_aside_sum)
  read -r x y w h < <(trial_window_geometry "$TRIAL_WINDOW")
  read -r left top < <(xprop -id "$TRIAL_WINDOW" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g' | awk '{print $1, $3}')
  xdotool windowmove "$TRIAL_WINDOW" $((x - left + 60)) $((y - top + 40))
  if ! trial_wait_for 20 eval '[[ "$(favourites_set_aside_sum)" != "$before" ]]'; then
    trial_log "favourites-set-aside try $try: the window's move was not saved"
    return 1
  fi
  saved=$(grep -o 'name="presetFavString" val="[^"]*"' "$(favourites_set_aside_file)" || true)
  cp "$(favourites_set_aside_file)" "$TRIAL_OUT/favourites-set-aside-$try.plist"
  trial_program_stop
  if [[ "$saved" != *'Chalk 02;'* ]]; then
    trial_log "favourites-set-aside try $try: after the window's save the file holds ${saved:-no favourites}"
    return 1
  fi
  rm -f "$TRIAL_OUT/favourites-set-aside-$try.plist"
  trial_log "favourites-set-aside try $try: the file holds $saved"
}

trial_point_favourites-set-aside() {
  trial_repeat "$1" favourites_set_aside_try
}
