# Saved window states no window could have (edited by hand or damaged: negative frame sides, a
# frame taller than the screen, numbers past any screen), stored in the settings before the program
# starts with a photo. Each must give the window of a first start: no crash box, the program taking
# input, its inside on the screen at the first start's size. A sensible state tried beside them
# must come back at its own size, which shows the states reach the program.
trial_register 60 absurd-window-state "an absurd saved window state starts the window at its default place"

absurd_window_states=(
  "100 100 800 600 frame -1000000 -1000000 -1000000 -1000000"
  "100 100 800 600 frame -5000 -5000 -5000 -5000"
  "100 100 800 600 frame 20 1 -5 1"
  "0 0 1100 700 frame 20 1 500000 1"
  "0 0 1100 700 frame 2147483647 1 5 1"
  "2147483000 0 1100 700"
)
absurd_window_sensible="300 200 1100 700"
absurd_window_screen=(1920 1080)

# Starts a fresh home with `state` saved ("" for none) and sets absurd_window_place to the window's
# inside, "X Y W H"; false, with the reason logged, when the start crashed or never took input.
absurd_window_start() {
  local try=$1 state=$2
  trial_program_stop
  trial_new_home
  [[ -n "$state" ]] && trial_action trial_keep_window_state "$state"
  trial_log "$TRIAL_POINT try $try: a start with ${state:-no saved state}"
  trial_start_settled "$TRIAL_POINT-$try" "$TRIAL_ROOT/samples/citrus.jpg" || return 1
  absurd_window_place=$(trial_window_geometry "$TRIAL_WINDOW")
}

absurd_window_try() {
  local try=$1 state x y w h fw fh
  absurd_window_start "$try" "" || return 1
  read -r _ _ fw fh <<<"$absurd_window_place"
  for state in "${absurd_window_states[@]}"; do
    absurd_window_start "$try" "$state" || return 1
    read -r x y w h <<<"$absurd_window_place"
    if ((x < 0 || y < 0 || x + w > absurd_window_screen[0] || y + h > absurd_window_screen[1] || w != fw || h != fh)); then
      trial_log "$TRIAL_POINT try $try ($state): the window's inside is at $x $y $w $h, not the first start's size $fw x $fh on the screen"
      trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-place.png"
      trial_program_stop
      return 1
    fi
  done
  absurd_window_start "$try" "$absurd_window_sensible" || return 1
  read -r x y w h <<<"$absurd_window_place"
  trial_program_stop
  if ((w != 1100 || h != 700)); then
    trial_log "$TRIAL_POINT try $try: the sensible state $absurd_window_sensible came back as $x $y $w $h"
    return 1
  fi
  trial_log "$TRIAL_POINT try $try: each absurd state gave $fw x $fh on the screen, the sensible one $w x $h"
}

trial_point_absurd-window-state() {
  trial_repeat "$1" absurd_window_try
}
