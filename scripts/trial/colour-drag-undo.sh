# A drag across a colour field is one undo step: the Paper layer chosen, its Paper Color swatch
# opened, the pointer held down in the colour field and moved over it in steps, each step made
# again until the selector shows a new colour (a move while the program draws goes nowhere), so
# that more colours than undo holds reach the paper. Then the picker is closed and Ctrl+Z pressed
# once: the swatch, looked at with the Paper layer chosen again, must show the colour from before
# the drag. Without the drag the swatch never changes and the try fails.
trial_register 35 colour-drag-undo "a drag in a colour field is one undo step"

# The mean colour ("R G B") of the screen's W x H area at window place X Y.
colour_drag_colour() {
  local x y w h file="$TRIAL_OUT/$TRIAL_POINT-pixel.png"
  read -r x y w h < <(trial_window_geometry "$TRIAL_WINDOW")
  trial_judge grab-screen $((x + $1)) $((y + $2)) "$3" "$4" "$file" >/dev/null || return 1
  convert "$file" -format '%[fx:round(255*mean.r)] %[fx:round(255*mean.g)] %[fx:round(255*mean.b)]' info:
}

# Places in the window's coordinates (the window keeps the size it starts with): the Paper row, its
# swatch, and in the picker's pop-over the colour field and the colour bar above it.
colour_drag_places() {
  local x y w h
  read -r x y w h < <(trial_window_geometry "$TRIAL_WINDOW")
  colour_drag_x=$x colour_drag_y=$y colour_drag_w=$w
  colour_drag_paper_row=($((w - 125)) 151)
  colour_drag_swatch=($((w - 38)) 387)
  colour_drag_field=($((w - 375)) 275) # the field's top left; it is 224 x 194
  colour_drag_bar=($((w - 375)) 240)
}

colour_drag_swatch_colour() { colour_drag_colour $((colour_drag_swatch[0] - 8)) $((colour_drag_swatch[1] - 4)) 16 8; }
colour_drag_bar_colour() { colour_drag_colour "${colour_drag_bar[0]}" "${colour_drag_bar[1]}" 20 6; }
colour_drag_rest() { trial_move $((colour_drag_x + 700)) $((colour_drag_y + 45)); }
colour_drag_click() { trial_click $((colour_drag_x + $1)) $((colour_drag_y + $2)); }

# The Paper row clicked and its swatch shown (the row's adjust panel has "Paper Color" on its
# swatch's line: its swatch is the only 44 x 23 chip there, judged by its frame's white).
colour_drag_choose_paper() {
  colour_drag_click "${colour_drag_paper_row[@]}"
  colour_drag_rest
  trial_wait_for 30 colour_drag_swatch_framed
}
# The frame's top is looked for up to 16 pixels above or below where it is expected: the panel's rows
# move with the system's fonts. The swatch, and the pop-over that points at it, move with it.
colour_drag_swatch_framed() {
  local file="$TRIAL_OUT/$TRIAL_POINT-column.png" row shift
  trial_judge grab-screen $((colour_drag_x + colour_drag_swatch[0] - 22)) $((colour_drag_y + colour_drag_swatch[1] - 27)) \
    1 33 "$file" >/dev/null || return 1
  row=$(convert "$file" txt:- | awk -F'[,:]' '/#FFFFFF/ {print $2; exit}')
  [[ -n "$row" ]] || return 1
  shift=$((row - 16))
  colour_drag_swatch[1]=$((colour_drag_swatch[1] + shift))
  colour_drag_field[1]=$((colour_drag_field[1] + shift))
  colour_drag_bar[1]=$((colour_drag_bar[1] + shift))
}

# The pop-over is up once the colour field's bottom row shows (nearly) black.
colour_drag_picker_open() {
  local r g b
  read -r r g b < <(colour_drag_colour $((colour_drag_field[0] + 20)) $((colour_drag_field[1] + 192)) 180 1)
  ((r < 12 && g < 12 && b < 12))
}

# Pressed at the field's top left, then moved in steps to its lower right; a step is made again, a
# pixel further, until the colour bar shows a new colour.
colour_drag_drag() {
  local fx=$((colour_drag_x + colour_drag_field[0])) fy=$((colour_drag_y + colour_drag_field[1]))
  local step attempt shown now
  xdotool mousemove $((fx + 20)) $((fy + 20)) mousedown 1
  colour_drag_landed=0
  for step in 1 2 3 4 5 6 7 8; do
    shown=$(colour_drag_bar_colour)
    for attempt in $(seq 0 40); do
      xdotool mousemove $((fx + 20 + step * 22 + attempt % 2)) $((fy + 20 + step * 18))
      sleep 0.25
      now=$(colour_drag_bar_colour)
      if [[ "$now" != "$shown" ]]; then
        colour_drag_landed=$((colour_drag_landed + 1))
        break
      fi
    done
  done
  xdotool mouseup 1
}

colour_drag_try() {
  local try=$1 before after undone
  trial_program_stop
  trial_program_start "$TRIAL_ROOT/samples/citrus.jpg" || return 1
  colour_drag_places
  colour_drag_rest
  if ! trial_wait_for 300 trial_program_idle || ! colour_drag_choose_paper; then
    trial_log "$TRIAL_POINT try $try: the Paper layer's swatch did not show"
    trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-paper.png"
    return 1
  fi
  before=$(colour_drag_swatch_colour)
  colour_drag_click "${colour_drag_swatch[@]}"
  colour_drag_rest
  if ! trial_wait_for 30 colour_drag_picker_open; then
    trial_log "$TRIAL_POINT try $try: the colour picker did not open"
    trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-picker.png"
    return 1
  fi
  colour_drag_landed=0
  trial_action colour_drag_drag
  sleep 1
  # Closed by a click beside it, on the toolbar's empty middle.
  colour_drag_click 700 45
  colour_drag_rest
  if ! trial_wait_for 30 eval '! colour_drag_picker_open' || ! trial_wait_for 300 trial_program_idle; then
    trial_log "$TRIAL_POINT try $try: the picker did not close, or the program never took input after it"
    trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-closed.png"
    return 1
  fi
  after=$(colour_drag_swatch_colour)
  trial_key ctrl+z
  sleep 1
  trial_wait_for 300 trial_program_idle
  # Undo chooses the layer chosen at the step it returns to: the Paper layer is chosen again.
  colour_drag_choose_paper
  undone=$(colour_drag_swatch_colour)
  trial_log "$TRIAL_POINT try $try: swatch $before, after the drag ($colour_drag_landed colours) $after, after Ctrl+Z $undone"
  if [[ "$after" == "$before" || "$undone" != "$before" ]]; then
    trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-undone.png"
    return 1
  fi
}

trial_point_colour-drag-undo() {
  command -v convert >/dev/null || {
    echo "trial: ImageMagick is missing (apt-get install imagemagick)" >&2
    trial_result 0 "$1"
    return
  }
  trial_repeat "$1" colour_drag_try
}
