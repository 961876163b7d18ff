# The window's least size holds after a restart: started again at its least size, the window is
# asked through the manager for one 40 px smaller and moved 20 px right and down. On the screen the
# framed window must have moved (the manager answered) and must be no smaller than 1024 x 660, as
# the screenshot's pixels show it (the display's background is black, the frame and window are not).
trial_register 52 least-size "the window stays at its least size when the manager is asked for a smaller one"

least_size_shown() {
  # The framed window's bounding box in a screenshot: "width height x y".
  trial_shot "$1"
  convert "$1" -fuzz 0% -trim -format '%w %h %X %Y' info: | tr -d '+'
}

least_size_try() {
  local try=$1 left top right bottom width height bw bh bx by aw ah ax ay
  trial_program_stop
  trial_program_start || return 1
  trial_judge strip "$TRIAL_WINDOW" >/dev/null || { trial_log "least-size try $try: no strip"; return 1; }
  read -r left right top bottom < <(xprop -id "$TRIAL_WINDOW" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
  width=$((1024 - left - right)) height=$((660 - top - bottom))
  trial_place_window "$width" "$height" 300 200 || { trial_log "least-size try $try: not placed"; return 1; }
  sleep 1
  trial_close_and_start_again least-size "$try" || return 1
  trial_judge strip "$TRIAL_WINDOW" >/dev/null || { trial_log "least-size try $try: no strip again"; return 1; }
  read -r bw bh bx by < <(least_size_shown "$TRIAL_OUT/least-size-$try-before.png")
  # xdotool moves the frame's corner, which is where the picture of the window starts.
  trial_action eval 'xdotool windowsize "$TRIAL_WINDOW" $((width - 40)) $((height - 40)) &&
    xdotool windowmove "$TRIAL_WINDOW" $((bx + 20)) $((by + 20))'
  sleep 2
  read -r aw ah ax ay < <(least_size_shown "$TRIAL_OUT/least-size-$try-after.png")
  if ((ax != bx + 20 || ay != by + 20)); then
    trial_log "least-size try $try: the window shows at $ax,$ay, not moved by 20,20 from $bx,$by"
    return 1
  fi
  if ((aw < 1024 || ah < 660)); then
    trial_log "least-size try $try: the window shows ${aw}x${ah} with its frame, under its least size 1024x660"
    return 1
  fi
  trial_log "least-size try $try: shown ${bw}x${bh} at $bx,$by, then ${aw}x${ah} at $ax,$ay"
}

trial_point_least-size() {
  trial_repeat "$1" least_size_try
}
