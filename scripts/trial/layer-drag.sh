# Layer rows after a drag: with the panel made taller and five rows (three layers added), a row is
# held until it may move, then carried over the others, up on odd tries and down on even ones.
# Once it is let go the rows lie one after another, each its height plus the 1-pixel line apart,
# the Paper row last and in view.
trial_register 8 layer-drag "layer rows lie evenly after a drag, the Paper row in view"

# The tops of the rows' bottom lines (window y), read from a column near the rows' right end.
# Arguments: window x y width height.
layer_drag_rows() {
  python3 -c "$trial_screen_python"'
wx, wy, ww, wh = (int(v) for v in sys.argv[1:5])
column = grab(wx + ww - 33, wy + 87, 1, 400)
print(" ".join(str(87 + y) for y, line in enumerate(column) if line == bytes((20, 20, 20))))
' "$@"
}

layer_drag_rows_settled() { trial_settled layer_drag_rows "$@"; }

# Whether the add button's list is open: its dark entries lie under the button.
layer_drag_list_open() {
  [[ "$(python3 -c "$trial_screen_python"'
line = grab(int(sys.argv[1]), int(sys.argv[2]), 71, 1)[0]
print(int(line[0:3] == bytes((58, 58, 58)) and line[210:213] == bytes((58, 58, 58))))
' "$1" "$2")" == 1 ]]
}

# Waits until a band across the top of the picture stayed the same over three looks (the panel
# made taller moved the randomize button that tells a render under way).
layer_drag_picture_settled() {
  local last="" now same=0
  for _ in $(seq 1800); do
    now=$(python3 -c "$trial_screen_python"'
import hashlib
print(hashlib.sha1(b"".join(grab(int(sys.argv[1]) + 110, int(sys.argv[2]) + 104, 560, 50))).hexdigest())
' "$1" "$2")
    if [[ "$now" == "$last" ]]; then same=$((same + 1)); else same=0; fi
    last=$now
    ((same >= 2)) && return 0
    sleep 0.1
  done
  return 1
}

layer_drag_count() { layer_drag_rows "$@" | wc -w; }

# The window y of the grip dot in the middle of the splitter under the layer rows (light on the
# splitter's grey, where a row name's letters are light on black), or nothing.
# Arguments: window x y width height.
layer_drag_splitter() {
  python3 -c "$trial_screen_python"'
wx, wy, ww, wh = (int(v) for v in sys.argv[1:5])
area = grab(wx + ww - 136, wy + 100, 17, wh - 200)
print(next((100 + y for y, line in enumerate(area) if min(line[24:27]) > 120 and 35 < min(line[0:3]) < 100), ""))
' "$@"
}

# The panel made taller by its splitter, and layers added from the add button's list until there
# are five rows.
layer_drag_prepare() {
  local x y w h
  read -r x y w h < <(trial_window_geometry "$TRIAL_WINDOW")
  trial_move $((x + 700)) $((y + 45))
  # The photo's first drawing done: until then the window takes no input.
  trial_wait_for 180 trial_program_idle || return 1
  # Held at its grip dot. Until the first drawing has begun the program can look idle and still
  # miss the drag, so it is checked and made again.
  local sx=$((x + w - 128)) sy attempt
  for attempt in 1 2 3; do
    read -r x y w h < <(trial_window_geometry "$TRIAL_WINDOW")
    sy=$(layer_drag_splitter "$x" "$y" "$w" "$h")
    [[ -n "$sy" ]] || return 1
    ((sy > 250)) && break
    # (The randomize button it looks at moves with the splitter.)
    trial_wait_for 180 trial_program_idle || return 1
    sy=$((y + sy + 1))
    xdotool mousemove $sx $sy mousedown 1 sleep 0.2 mousemove $sx $((sy + 60)) sleep 0.1 \
      mousemove $sx $((sy + 160)) sleep 0.2 mouseup 1
    trial_move $((x + 700)) $((y + 45))
    trial_wait_for 5 eval '(( $(layer_drag_splitter $x $y $w $h) > 250 ))'
  done
  (($(layer_drag_splitter "$x" "$y" "$w" "$h") > 250)) || return 1
  local rows
  for rows in 3 4 5; do
    for attempt in 1 2 3 4 5; do
      trial_click $((x + w - 98)) $((y + 72))
      trial_wait_for 5 layer_drag_list_open $((x + w - 130)) $((y + 155)) || continue
      trial_click $((x + w - 98)) $((y + 165))
      trial_move $((x + 700)) $((y + 45))
      trial_wait_for 60 eval '(( $(layer_drag_count $x $y $w $h) == rows ))' || continue
      layer_drag_picture_settled "$x" "$y" && break
    done
    (($(layer_drag_count "$x" "$y" "$w" "$h") == rows)) || return 1
  done
}

layer_drag_even() {
  local -a rows=($1)
  ((${#rows[@]} == 5)) || return 1
  local i
  for ((i = 1; i < ${#rows[@]}; ++i)); do
    ((rows[i] - rows[i - 1] == 42)) || return 1
  done
}

layer_drag_try() {
  local try=$1 x y w h before
  if [[ -n "$TRIAL_WINDOW" ]] && kill -0 "$trial_program_pid" 2>/dev/null; then
    read -r x y w h < <(trial_window_geometry "$TRIAL_WINDOW")
    before=$(layer_drag_rows_settled "$x" "$y" "$w" "$h") || before=""
    if ! layer_drag_even "$before"; then
      # Left so by the previous try, which failed for it: this try starts again.
      trial_log "layer-drag try $try: rows before the drag $before; starting again"
      trial_program_stop
    fi
  fi
  if [[ -z "$TRIAL_WINDOW" ]] || ! kill -0 "$trial_program_pid" 2>/dev/null; then
    trial_program_stop
    trial_program_start "$TRIAL_ROOT/samples/citrus.jpg" || return 1
    if ! layer_drag_prepare; then
      trial_log "layer-drag: the layers could not be added"
      trial_shot "$TRIAL_OUT/layer-drag-$try-prepare.png"
      trial_program_stop
      return 1
    fi
    read -r x y w h < <(trial_window_geometry "$TRIAL_WINDOW")
    before=$(layer_drag_rows_settled "$x" "$y" "$w" "$h") || return 1
    if ! layer_drag_even "$before"; then
      trial_log "layer-drag try $try: rows once the layers were added $before"
      trial_shot "$TRIAL_OUT/layer-drag-$try-prepare.png"
      trial_program_stop
      return 1
    fi
  fi
  local -a rows=($before)
  # The fourth row carried up past three, or the first row down past three (never the Paper row).
  local from_y direction
  if ((try % 2 == 1)); then from_y=$((rows[3] - 20)) direction=-1; else from_y=$((rows[0] - 20)) direction=1; fi
  local fx=$((x + w - 104)) fy=$((y + from_y)) step
  local -a drag=(mousemove "$fx" "$fy" mousedown 1 sleep 1.5)
  for step in $(seq 10); do drag+=(mousemove "$fx" $((fy + direction * step * 14)) sleep 0.05); done
  drag+=(sleep 0.3 mouseup 1)
  xdotool "${drag[@]}"
  trial_move $((x + 700)) $((y + 45))
  local after
  after=$(layer_drag_rows_settled "$x" "$y" "$w" "$h") || return 1
  if [[ "$after" != "$before" ]]; then
    trial_log "layer-drag try $try: row lines at $after, before the drag $before"
    trial_shot "$TRIAL_OUT/layer-drag-$try-after.png"
    return 1
  fi
}

trial_point_layer-drag() {
  trial_repeat "$1" layer_drag_try
}
