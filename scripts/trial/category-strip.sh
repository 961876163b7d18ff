# The preset category strip after the manager maximised and restored the window (a double click on
# the title bar each way): on odd tries the first tab is chosen while the window is wide, and the
# strip then starts from the left as it did at the start, the right arrow shown; on even tries the
# last tab is chosen while wide, and it is then wholly in view.
trial_register 7 category-strip "the category strip after maximise and restore"

# Prints "START RUN ARROW" for the strip along the window's bottom: where the chosen tab begins
# along the strip's top (-1 out of view), how many pixels of it show, and whether the right arrow
# (a light chevron just right of the tabs' frame) shows. Arguments: window x y width height.
category_strip_python='
wx, wy, ww, wh = (int(v) for v in sys.argv[1:5])
rows = grab(wx, wy + wh - 140, ww, 28)
def accent(line, x):
    r, g, b = line[3 * x], line[3 * x + 1], line[3 * x + 2]
    return b > r + 60 and g > r + 40
top = rows[4]
chosen = [x for x in range(ww) if accent(top, x)]
arrow = any(max(line[3 * x:3 * x + 3]) > 0.8 * 255 for line in rows for x in range(ww - 210, ww - 180))
print(chosen[0] if chosen else -1, len(chosen), int(arrow))
'
category_strip_read() {
  python3 -c "$trial_screen_python$category_strip_python" "$@"
}

# The strip read until it stays the same over three looks.
category_strip_settled() { trial_settled category_strip_read "$@"; }

category_strip_chosen_shown() {
  local start run arrow
  read -r start run arrow < <(category_strip_read "$@")
  ((run > 100))
}

category_strip_width() { trial_window_geometry "$TRIAL_WINDOW" | cut -d' ' -f3; }
category_strip_first=""
category_strip_normal=""

category_strip_toggle() {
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
    if ! trial_wait_for 30 category_strip_chosen_shown "$x" "$y" "$w" "$h" ||
      ! category_strip_first=$(category_strip_settled "$x" "$y" "$w" "$h"); then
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
  wide=$(category_strip_settled "$x" "$y" "$w" "$h") || return 1
  # The tab to choose: the first, or the last (the rightmost light column of the tabs' row).
  local tab_x
  tab_x=$(python3 -c "$trial_screen_python"'
wx, wy, ww, wh, last = (int(v) for v in sys.argv[1:6])
line = grab(wx, wy + wh - 126, ww - 220, 1)[0]
light = [x for x in range(ww - 220) if max(line[3 * x:3 * x + 3]) > 0.5 * 255]
print((light[-1] - 40 if last else light[0] + 40) if light else -1)
' "$x" "$y" "$w" "$h" $((try % 2 == 0 ? 1 : 0)))
  if ((tab_x < 0)); then
    trial_log "category-strip try $try: no tabs in the wide window"
    return 1
  fi
  trial_click $((x + tab_x)) $((y + h - 126))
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
  now=$(category_strip_settled "$x" "$y" "$w" "$h") || return 1
  read -r start run arrow <<<"$now"
  read -r first_start first_run first_arrow <<<"$category_strip_first"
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
