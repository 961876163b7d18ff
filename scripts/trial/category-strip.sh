# The preset category strip after the manager maximised and restored the window (a double click on
# the title bar each way): on odd tries the first tab is chosen while the window is wide, and the
# strip then starts from the left as it did at the start, the right arrow shown; on even tries the
# last tab is chosen while wide, and it is then wholly in view.
trial_register 7 category-strip "the category strip after maximise and restore"

# "START RUN ARROW FIRST_TAB LAST_TAB" for the strip along the window's bottom (screen-judge's
# strip): where the chosen tab begins along the strip's top (-1 out of view), how many pixels of it
# show, whether the right arrow shows, and the first and last light columns of the tabs' row.
category_strip_read() { trial_judge strip-now "$TRIAL_WINDOW"; }
# Once the program drew it for the window's size and it stayed the same over three looks.
category_strip_settled() { trial_judge strip "$TRIAL_WINDOW"; }

category_strip_chosen_shown() {
  local start run arrow
  read -r start run arrow _ < <(category_strip_read)
  ((run > 100))
}

category_strip_width() { trial_window_geometry "$TRIAL_WINDOW" | cut -d' ' -f3; }
category_strip_first=""
category_strip_normal=""

category_strip_toggle() { trial_action category_strip_double_click; }
category_strip_double_click() {
  local x y w h
  read -r x y w h < <(trial_window_geometry "$TRIAL_WINDOW")
  xdotool mousemove $((x + w / 2)) $((y - 10)) click --repeat 2 --delay 80 1
}

category_strip_try() {
  local try=$1
  if [[ -z "$TRIAL_WINDOW" ]] || ! kill -0 "$trial_program_pid" 2>/dev/null; then
    trial_program_stop
    # With a photo open: the browser takes no choice without one.
    trial_program_start "$TRIAL_ROOT/samples/citrus.jpg" || return 1
    local x y w h
    read -r x y w h < <(trial_window_geometry "$TRIAL_WINDOW")
    trial_move $((x + 700)) $((y + 45))
    # The window takes its size while the photo's first drawing is made; the chosen tab shows then.
    if ! trial_wait_for 180 trial_program_idle; then
      trial_log "category-strip try $try: the first drawing did not come"
      trial_program_stop
      return 1
    fi
    read -r x y w h < <(trial_window_geometry "$TRIAL_WINDOW")
    category_strip_normal=$w
    if ! trial_wait_for 30 category_strip_chosen_shown ||
      ! category_strip_first=$(category_strip_settled); then
      trial_log "category-strip try $try: no chosen tab at the start"
      trial_shot "$TRIAL_OUT/category-strip-$try-start.png"
      trial_program_stop
      return 1
    fi
    trial_log "category-strip: at the start (tab start, tab pixels, arrow) $category_strip_first"
  fi
  category_strip_toggle
  if ! trial_wait_for 30 eval '(( $(category_strip_width) > category_strip_normal + 200 ))'; then
    trial_log "category-strip try $try: the window was not maximised"
    return 1
  fi
  local x y w h wide
  read -r x y w h < <(trial_window_geometry "$TRIAL_WINDOW")
  trial_move $((x + 700)) $((y + 45))
  wide=$(category_strip_settled) || return 1
  # The tab to choose: the first, or the last (the rightmost light column of the tabs' row).
  local tab_x first_tab last_tab
  read -r _ _ _ first_tab last_tab <<<"$wide"
  if ((try % 2 == 0)); then tab_x=$((last_tab - 40)); else tab_x=$((first_tab + 40)); fi
  ((first_tab >= 0)) || tab_x=-1
  if ((tab_x < 0)); then
    trial_log "category-strip try $try: no tabs in the wide window"
    return 1
  fi
  trial_wait_for 180 trial_program_idle || return 1
  trial_action trial_click $((x + tab_x)) $((y + h - 126))
  trial_move $((x + 700)) $((y + 45))
  sleep 1
  category_strip_toggle
  if ! trial_wait_for 30 eval '(( $(category_strip_width) == category_strip_normal ))'; then
    trial_log "category-strip try $try: the window was not restored"
    return 1
  fi
  read -r x y w h < <(trial_window_geometry "$TRIAL_WINDOW")
  trial_move $((x + 700)) $((y + 45))
  local now start run arrow first_start first_run first_arrow
  now=$(category_strip_settled) || return 1
  read -r start run arrow _ <<<"$now"
  read -r first_start first_run first_arrow _ <<<"$category_strip_first"
  local ok=1
  if ((try % 2 == 1)); then
    # The first tab whole at the frame's left end, as at the start, and the arrow for the rest.
    ((start == first_start && run == first_run && arrow == 1)) || ok=0
  else
    # Another tab than the first, wholly in view.
    ((start >= 0 && start != first_start && run >= first_run - 2)) || ok=0
  fi
  if ((ok == 0)); then
    trial_log "category-strip try $try: restored $now, at the start $category_strip_first (wide: $wide)"
    trial_shot "$TRIAL_OUT/category-strip-$try-restored.png"
    return 1
  fi
}

trial_point_category-strip() {
  trial_repeat "$1" category_strip_try
}
