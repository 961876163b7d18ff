# Rapid clicks on the preset row: the browser's first five thumbnails clicked 1, 2, 3, 4, 5, 1, 5
# in turn, 30 ms apart on odd tries and 0.1 s apart on even ones, from the first thumbnail's drawing.
# Once the program takes input again, the drawing must be the fifth thumbnail's (against its
# drawing made by a click alone, closer to it than to any other of the five) and the row's frame
# must lie on the fifth thumbnail. Judged from the screen (with preset-apply's look at the drawing).
trial_register 64 preset-clicks "the last of rapid preset clicks is the one framed and drawn"

# The thumbnails' middles across the row (window coordinates; the row's middle is 70 above the
# window's bottom, as screen-judge's apply-preset has it).
preset_clicks_x=(44 125 206 287 368)

# The mean difference of two band pictures (0 to 1).
preset_clicks_difference() {
  compare -metric MAE "$1" "$2" null: 2>&1 | sed -n 's/.*(\(.*\)).*/\1/p'
}

# The thumbnail (1 to 5) the row's turquoise frame lies around now, or 0: the frame's two upright
# edges on a line through the row's middle.
preset_clicks_framed() {
  local x y w h line="$TRIAL_OUT/preset-clicks-line.png"
  read -r x y w h < <(trial_window_geometry "$TRIAL_WINDOW")
  trial_judge grab-screen "$x" $((y + h - 70)) 460 1 "$line" >/dev/null || { echo 0; return; }
  local edges
  edges=$(convert "$line" txt:- | awk -F'[(),: ]+' 'NR > 1 {
      r = $3; g = $4; b = $5
      if (r >= 63 && r <= 93 && g >= 176 && g <= 206 && b >= 193 && b <= 223) print $1 }' | tr '\n' ' ')
  local first last
  read -r first _ <<<"$edges"
  last=${edges% }
  last=${last##* }
  [[ -n "$first" && -n "$last" ]] || { echo 0; return; }
  local i middle
  for i in 0 1 2 3 4; do
    middle=${preset_clicks_x[$i]}
    if ((first < middle && middle < last && last - first < 120)); then
      echo $((i + 1))
      return
    fi
  done
  echo 0
}

# Clicks the thumbnails numbered in $2... with $1 seconds between them, in one run of xdotool.
preset_clicks_click() {
  local apart=$1 x y w h
  shift
  read -r x y w h < <(trial_window_geometry "$TRIAL_WINDOW")
  local arguments=() n
  for n in "$@"; do
    ((${#arguments[@]} == 0)) || arguments+=(sleep "$apart")
    arguments+=(mousemove $((x + preset_clicks_x[n - 1])) $((y + h - 70)) click 1)
  done
  xdotool "${arguments[@]}"
}

# The settled drawing into $1, true when it differs from the picture $2 (or, with $3, is like it).
preset_clicks_settled() {
  preset_apply_drawing "$1" || return 1
  awk -v d="$(preset_clicks_difference "$1" "$2")" -v like="${3:-}" 'BEGIN { exit !(like ? d < 0.01 : d > 0.01) }'
}

preset_clicks_reference=()
preset_clicks_try() {
  local try=$1 n apart=0.03 final
  ((try % 2 == 1)) || apart=0.1
  if [[ -z "$TRIAL_WINDOW" ]] || ! kill -0 "$trial_program_pid" 2>/dev/null; then
    trial_start_idle "$try" "$TRIAL_ROOT/samples/citrus.jpg" || return 1
    # Each thumbnail's drawing, made by a click alone (the first one last: the tries start there).
    # The program may look idle between a click and the load it starts: a drawing counts once it
    # is another than the one before, settled.
    local previous="$TRIAL_OUT/preset-clicks-photo.png"
    preset_apply_drawing "$previous" || true
    preset_clicks_reference=()
    local again
    for n in 2 3 4 5 1; do
      preset_clicks_reference[n]="$TRIAL_OUT/preset-clicks-alone-$n.png"
      # Clicked again when it drew nothing new: a program that drops a click is judged by the
      # rapid clicks, not here.
      for again in 1 2 3; do
        preset_clicks_click 0 "$n"
        trial_wait_for 60 preset_clicks_settled "${preset_clicks_reference[n]}" "$previous" && break
        trial_log "preset-clicks try $try: thumbnail $n alone drew nothing new (click $again)"
      done
      if ! preset_clicks_settled "${preset_clicks_reference[n]}" "$previous"; then
        trial_log "preset-clicks try $try: thumbnail $n alone drew nothing new"
        trial_program_stop
        return 1
      fi
      previous=${preset_clicks_reference[n]}
    done
  else
    local again
    for again in 1 2 3; do
      preset_clicks_click 0 1
      trial_wait_for 60 preset_clicks_settled "$TRIAL_OUT/preset-clicks-start.png" "${preset_clicks_reference[1]}" like && break
    done
    if ! preset_clicks_settled "$TRIAL_OUT/preset-clicks-start.png" "${preset_clicks_reference[1]}" like; then
      trial_log "preset-clicks try $try: the first thumbnail alone did not draw as before"
      return 1
    fi
  fi
  trial_action preset_clicks_click "$apart" 1 2 3 4 5 1 5
  final="$TRIAL_OUT/preset-clicks-$try.png"
  # It counts once it is another than the first thumbnail's, settled.
  if ! trial_wait_for 180 preset_clicks_settled "$final" "${preset_clicks_reference[1]}"; then
    trial_log "preset-clicks try $try: the drawing stayed the first thumbnail's"
    trial_shot "$TRIAL_OUT/preset-clicks-$try-unchanged.png"
    return 1
  fi
  local closest=0 best="" difference differences=""
  for n in 1 2 3 4 5; do
    difference=$(preset_clicks_difference "$final" "${preset_clicks_reference[n]}")
    differences+="$n:$difference "
    if [[ -z "$best" ]] || awk -v a="$difference" -v b="$best" 'BEGIN { exit !(a < b) }'; then
      best=$difference closest=$n
    fi
  done
  local framed
  framed=$(preset_clicks_framed)
  if ((closest != 5)) || ((framed != 5)); then
    trial_log "preset-clicks try $try ($apart s apart): drawn like thumbnail $closest ($differences), framed $framed"
    trial_shot "$TRIAL_OUT/preset-clicks-$try-wrong.png"
    return 1
  fi
  rm -f "$final"
  trial_log "preset-clicks try $try ($apart s apart): the fifth thumbnail framed and drawn ($differences)"
}

trial_point_preset-clicks() {
  trial_repeat "$1" preset_clicks_try
  trial_program_stop
}
