# Layer rows after a drag: with the panel made taller and five rows (three layers added), a row is
# held until it may move, then carried over the others, up on odd tries and down on even ones.
# Once it is let go the rows lie one after another, each its height plus the 1-pixel line apart,
# the Paper row last and in view.
trial_register 8 layer-drag "layer rows lie evenly after a drag, the Paper row in view"

# Where the layer list ends (window y): above the adjustment panel's title bar, or 400 pixels down
# when the bar is not found.
layer_drag_list_end() {
  local top
  top=$(trial_judge title-top "$TRIAL_WINDOW")
  if ((top > 0)); then echo $((top - 9)); else echo 487; fi
}

# The rows' bottom lines (window y, top down) as they show now, or once they stayed the same over
# three looks.
layer_drag_rows() { trial_judge rows-now "$TRIAL_WINDOW" "$(layer_drag_list_end)"; }
layer_drag_rows_settled() { trial_judge rows "$TRIAL_WINDOW" "$(layer_drag_list_end)"; }
layer_drag_count() { layer_drag_rows | wc -w; }
layer_drag_list_open() { trial_judge list-open "$TRIAL_WINDOW"; }
# Waits until a band across the top of the picture stayed the same over three looks.
layer_drag_picture_settled() { trial_judge settled "$TRIAL_WINDOW" 110 104 560 50; }

# The panel made taller by its splitter, and layers added from the add button's list until there
# are five rows.
layer_drag_prepare() {
  local x y w h
  read -r x y w h < <(trial_window_geometry "$TRIAL_WINDOW")
  trial_move $((x + 700)) $((y + 45))
  # The photo's first drawing done: until then the window takes no input.
  trial_wait_for 180 trial_program_idle || return 1
  # Held at the adjustment panel's title bar. Until the first drawing has begun the program can
  # look idle and still miss the drag, so it is checked and made again.
  local sx=$((x + w - 128)) top first_top attempt
  first_top=$(trial_judge title-top "$TRIAL_WINDOW")
  ((first_top > 0)) || return 1
  for attempt in 1 2 3; do
    top=$(trial_judge title-top "$TRIAL_WINDOW")
    ((top > first_top + 100)) && break
    trial_wait_for 180 trial_program_idle || return 1
    local sy=$((y + top - 5))
    xdotool mousemove $sx $sy mousedown 1 sleep 0.2 mousemove $sx $((sy + 60)) sleep 0.1 \
      mousemove $sx $((sy + 160)) sleep 0.2 mouseup 1
    trial_move $((x + 700)) $((y + 45))
    trial_wait_for 5 eval '(( $(trial_judge title-top "$TRIAL_WINDOW") > first_top + 100 ))'
  done
  (($(trial_judge title-top "$TRIAL_WINDOW") > first_top + 100)) || return 1
  local rows
  for rows in 3 4 5; do
    for attempt in 1 2 3 4 5; do
      trial_click $((x + w - 98)) $((y + 72))
      trial_wait_for 5 layer_drag_list_open || continue
      trial_click $((x + w - 98)) $((y + 165))
      trial_move $((x + 700)) $((y + 45))
      trial_wait_for 60 eval '(( $(layer_drag_count) == rows ))' || continue
      layer_drag_picture_settled && break
    done
    (($(layer_drag_count) == rows)) || return 1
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

# The row at X Y pressed and held until it may move, then carried over three rows in DIRECTION
# (-1 up, 1 down) and let go. A press the busy program heard only as the moves came scrolls the
# list instead and leaves every row where it was (the carried row still shows at its own line
# FROM_LINE): the drag is made again, as the tests under a window manager make such a press again.
layer_drag_carry() {
  local fx=$1 fy=$2 direction=$3 from_line=$4 carried=$5 rows=$6 attempt step
  for attempt in 1 2 3; do
    local -a drag=(mousemove "$fx" "$fy" mousedown 1 sleep 1.5)
    for step in $(seq 10); do drag+=(mousemove "$fx" $((fy + direction * step * 14)) sleep 0.05); done
    drag+=(sleep 0.3 mouseup 1)
    xdotool "${drag[@]}"
    trial_move "$layer_drag_rest_x" "$layer_drag_rest_y"
    trial_wait_for 30 eval '[[ "$(layer_drag_rows_settled)" == "$rows" ]]' || return 0
    trial_judge same-row "$TRIAL_WINDOW" "$from_line" "$carried" || return 0
    trial_log "layer-drag: the carried row stayed where it was (drag $attempt): a late press; dragged again"
  done
}

layer_drag_try() {
  local try=$1 x y w h before
  if [[ -n "$TRIAL_WINDOW" ]] && kill -0 "$trial_program_pid" 2>/dev/null; then
    read -r x y w h < <(trial_window_geometry "$TRIAL_WINDOW")
    before=$(layer_drag_rows_settled) || before=""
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
    before=$(layer_drag_rows_settled) || return 1
    if ! layer_drag_even "$before"; then
      trial_log "layer-drag try $try: rows once the layers were added $before"
      trial_shot "$TRIAL_OUT/layer-drag-$try-prepare.png"
      trial_program_stop
      return 1
    fi
  fi
  local -a rows=($before)
  # The fourth row carried up past three to the top, or the first row down past three (never the
  # Paper row); what the carried row shows, to find it where it was let go.
  local from_y direction from_row to_row carried="$TRIAL_OUT/layer-drag-$try-carried.png"
  if ((try % 2 == 1)); then from_row=3 to_row=0 direction=-1; else from_row=0 to_row=3 direction=1; fi
  from_y=$((rows[from_row] - 20))
  trial_judge row-picture "$TRIAL_WINDOW" "${rows[from_row]}" "$carried"
  layer_drag_rest_x=$((x + 700)) layer_drag_rest_y=$((y + 45))
  trial_action layer_drag_carry $((x + w - 104)) $((y + from_y)) "$direction" "${rows[from_row]}" "$carried" "$before"
  trial_move $((x + 700)) $((y + 45))
  local after
  after=$(layer_drag_rows_settled) || return 1
  local -a after_rows=($after)
  if [[ "$after" != "$before" ]]; then
    trial_log "layer-drag try $try: row lines at $after, before the drag $before"
    trial_shot "$TRIAL_OUT/layer-drag-$try-after.png"
    return 1
  fi
  if ! trial_judge same-row "$TRIAL_WINDOW" "${after_rows[to_row]}" "$carried" ||
    ! trial_judge lock "$TRIAL_WINDOW" "${after_rows[4]}"; then
    trial_log "layer-drag try $try: row $((to_row + 1)) does not show the carried row, or the last row not the Paper's lock"
    trial_shot "$TRIAL_OUT/layer-drag-$try-carried-not-there.png"
    # The next try starts from rows it knows.
    trial_program_stop
    return 1
  fi
  rm -f "$carried"
}

trial_point_layer-drag() {
  trial_repeat "$1" layer_drag_try
}
