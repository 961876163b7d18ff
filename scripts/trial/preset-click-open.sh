# A preset clicked while a photo's first drawing renders is loaded once that render stops, also when
# another photo's open stops it. Once per program: citrus.jpg drawn as a start draws it, then with
# the browser's fifth thumbnail alone. Each try: the bee photo handed over (its first drawing
# renders behind its busy box), the fifth thumbnail clicked during that drawing, then citrus.jpg
# handed over, which stops it. Once the program takes input, the drawing must be citrus.jpg with
# the fifth thumbnail's preset (like its drawing alone). Judged from the screen (with
# preset-apply's and preset-clicks' looks at the drawing).
trial_register 74 preset-click-open "a preset clicked during a drawing that an open stops is drawn on the new photo"

preset_click_open_reference="" preset_click_open_start=""
preset_click_open_try() {
  local try=$1 bee citrus final
  mkdir -p "$TRIAL_OUT/photos"
  bee="$TRIAL_OUT/photos/bee-$try.jpg" citrus="$TRIAL_OUT/photos/citrus-$try.jpg"
  cp "$TRIAL_ROOT/samples/animal-bee-2mp.jpg" "$bee"
  cp "$TRIAL_ROOT/samples/citrus.jpg" "$citrus"
  if [[ -z "$TRIAL_WINDOW" ]] || ! kill -0 "$trial_program_pid" 2>/dev/null; then
    trial_start_idle "$try" "$TRIAL_ROOT/samples/citrus.jpg" || return 1
    preset_click_open_start="$TRIAL_OUT/preset-click-open-start.png"
    preset_click_open_reference="$TRIAL_OUT/preset-click-open-alone.png"
    preset_apply_drawing "$preset_click_open_start" || { trial_program_stop; return 1; }
    preset_clicks_click 0 5
    if ! trial_wait_for 60 preset_clicks_settled "$preset_click_open_reference" "$preset_click_open_start"; then
      trial_log "preset-click-open try $try: the fifth thumbnail alone drew nothing new"
      trial_program_stop
      return 1
    fi
  fi
  trial_hand_over "$bee" || return 1
  if ! trial_wait_for 30 trial_program_titled "bee-$try.jpg"; then
    trial_log "preset-click-open try $try: the bee photo did not open"
    trial_program_stop
    return 1
  fi
  # Its drawing under way: the busy box shows.
  if ! trial_wait_for 10 eval '! trial_program_idle'; then
    trial_log "preset-click-open try $try: the bee photo's drawing was done before the click"
    return 1
  fi
  trial_action preset_clicks_click 0 5
  trial_action trial_hand_over "$citrus" || true
  if ! trial_wait_for 30 trial_program_titled "citrus-$try.jpg"; then
    trial_log "preset-click-open try $try: citrus.jpg did not open"
    trial_shot "$TRIAL_OUT/preset-click-open-$try-not-opened.png"
    trial_program_stop
    return 1
  fi
  final="$TRIAL_OUT/preset-click-open-$try.png"
  # The program may look idle between the open's drawing and the preset's load: the drawing counts
  # once it is like the fifth thumbnail's drawing alone, settled.
  if ! trial_wait_for 90 preset_clicks_settled "$final" "$preset_click_open_reference" like; then
    trial_log "preset-click-open try $try: not drawn with the clicked preset" \
      "(from its drawing alone $(preset_clicks_difference "$final" "$preset_click_open_reference")," \
      "from the start's $(preset_clicks_difference "$final" "$preset_click_open_start"))"
    trial_shot "$TRIAL_OUT/preset-click-open-$try-wrong.png"
    trial_program_stop
    return 1
  fi
  rm -f "$final"
  trial_log "preset-click-open try $try: citrus.jpg drawn with the fifth thumbnail's preset"
}

trial_point_preset-click-open() {
  trial_repeat "$1" preset_click_open_try
  trial_program_stop
}
