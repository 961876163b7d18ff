# A preset chosen from the browser's thumbnails replaces the drawing on the screen only with its own:
# every look from the click until the program takes input again shows the old drawing or the new
# one, never the bare photo. Tries alternate between two thumbnails, so each one changes the drawing.
# Judged by screen-judge's apply-preset, as the test LayoutUnderWindowManager.AnAppliedPreset... does.
trial_register 6 preset-apply "an applied preset shows the old or the new drawing, never the photo"

# The picture band once the program takes input and it settled, into FILE; the pointer rests on the
# toolbar's empty middle, away from the picture.
preset_apply_drawing() {
  local x y w h
  read -r x y w h < <(trial_window_geometry "$TRIAL_WINDOW")
  trial_move $((x + 700)) $((y + 45))
  trial_judge drawing "$TRIAL_WINDOW" "$1"
}

preset_apply_try() {
  local try=$1 thumbnail result before="$TRIAL_OUT/preset-apply-$try-before.png"
  if [[ -z "$TRIAL_WINDOW" ]] || ! kill -0 "$trial_program_pid" 2>/dev/null; then
    trial_program_stop
    trial_program_start "$TRIAL_ROOT/samples/citrus.jpg" || return 1
    # A preset first, unwatched (the browser's third thumbnail): until the photo's first drawing
    # is painted the program can look idle over the bare photo, and the window may still take its
    # size, which fits the picture again. A user who clicks then sees the first drawing come, as
    # nothing was drawn yet to hold; the watched tries start from a drawing.
    if ! preset_apply_drawing "$before" ||
      ! result=$(trial_judge apply-preset "$TRIAL_WINDOW" 206 "$before" "$TRIAL_OUT/preset-apply-$try-first"); then
      trial_log "preset-apply try $try: the first preset, unwatched, did not change the picture ($result)"
      trial_shot "$TRIAL_OUT/preset-apply-$try-first.png"
      trial_program_stop
      return 1
    fi
    trial_log "preset-apply try $try: the first preset, unwatched: $result"
  fi
  if ! preset_apply_drawing "$before"; then
    trial_log "preset-apply try $try: the program never took input"
    trial_program_stop
    return 1
  fi
  # The browser's fourth thumbnail, then its second.
  if ((try % 2 == 1)); then thumbnail=287; else thumbnail=125; fi
  local click=""
  [[ -z "${TRIAL_WITHOUT_ACTIONS:-}" ]] || click=no-click
  if ! result=$(trial_judge apply-preset "$TRIAL_WINDOW" "$thumbnail" "$before" "$TRIAL_OUT/preset-apply-$try-bands" $click); then
    trial_log "preset-apply try $try: the drawing did not change ($result)"
    trial_shot "$TRIAL_OUT/preset-apply-$try-unchanged.png"
    return 1
  fi
  local applied looks neither share
  read -r applied looks neither share <<<"$result"
  if ((neither > 0)); then
    trial_log "preset-apply try $try: $neither of $looks looks showed neither drawing"
    trial_shot "$TRIAL_OUT/preset-apply-$try-after.png"
    return 1
  fi
  rm -f "$before"
  trial_log "preset-apply try $try: $looks looks, each the old or the new drawing; $share of the band changed"
}

trial_point_preset-apply() {
  trial_repeat "$1" preset_apply_try
}
