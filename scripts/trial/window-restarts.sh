# The window's size and place at every start: resized and moved through the manager, then closed as a
# user closes it (Alt+F4) and started again ten times; each time the window's inside must have the
# size and the place it was given, as the manager reports them.
trial_register 11 window-restarts "the window keeps its size and place over ten restarts"

window_restarts_size=(1200 750)
window_restarts_gone() { ! kill -0 "$trial_program_pid" 2>/dev/null; }
window_restarts_now() { trial_window_geometry "$TRIAL_WINDOW"; }

# Resizes the window and moves its frame so that its inside lies at (300, 200).
window_restarts_place() {
  local left top
  xdotool windowsize "$TRIAL_WINDOW" "${window_restarts_size[@]}"
  trial_wait_for 30 eval '[[ "$(window_restarts_now | cut -d" " -f3-)" == "${window_restarts_size[*]}" ]]' || return 1
  # xdotool moves the frame's corner: the inside lies below and right of it by the frame.
  read -r left top < <(xprop -id "$TRIAL_WINDOW" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g' | awk '{print $1, $3}')
  xdotool windowmove "$TRIAL_WINDOW" $((300 - left)) $((200 - top))
}

window_restarts_try() {
  local try=$1 restart wanted now
  trial_program_stop
  trial_program_start || return 1
  # Resized once the start-up is done (the category strip drawn and settled): until then the window
  # takes the size of its content again.
  trial_judge strip "$TRIAL_WINDOW" >/dev/null || { trial_log "window-restarts try $try: no strip"; return 1; }
  trial_action window_restarts_place
  wanted="300 200 ${window_restarts_size[*]}"
  if ! trial_wait_for 30 eval '[[ "$(window_restarts_now)" == "$wanted" ]]'; then
    trial_log "window-restarts try $try: the window is at $(window_restarts_now), not $wanted"
    return 1
  fi
  sleep 1
  for restart in $(seq 10); do
    trial_key alt+F4
    if ! trial_wait_for 60 window_restarts_gone; then
      trial_log "window-restarts try $try: Alt+F4 did not end the program"
      trial_shot "$TRIAL_OUT/window-restarts-$try-close.png"
      return 1
    fi
    wait "$trial_program_pid" 2>/dev/null || true
    trial_program_start_again || return 1
    # The manager's answer, then a look a moment later: the window must stay as it came.
    trial_wait_for 10 eval '[[ "$(window_restarts_now)" == "$wanted" ]]' || true
    sleep 2
    now=$(window_restarts_now)
    if [[ "$now" != "$wanted" ]]; then
      trial_log "window-restarts try $try: restart $restart brought the window at $now, not $wanted"
      trial_shot "$TRIAL_OUT/window-restarts-$try-$restart.png"
      return 1
    fi
  done
  trial_shot "$TRIAL_OUT/window-restarts-$try-last.png"
}

trial_point_window-restarts() {
  trial_repeat "$1" window_restarts_try
}
