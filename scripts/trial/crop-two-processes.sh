# Two processes of the program on one home, as the image editor's copy runs beside the user's own
# window: the first opens the colour citrus photo, then a second with a runtime folder of its own (so
# it hands nothing over) opens a grey portrait of another size and quits. Crop in the first window
# must then show the citrus photo (a wide picture in colour on the panel's dark inside), and Apply
# must leave the citrus photo's drawing in the view (wide and in colour), not the grey portrait nor
# "Cannot Crop".
trial_register 41 crop-two-processes "Crop in a window shows and applies its own photo after another process opened a grey one and quit"

crop_two_folder() { echo "$TRIAL_OUT/crop-two-processes"; }
crop_two_grey() { echo "$(crop_two_folder)/grey portrait.png"; }

# A grey portrait, 600 x 900: a light disc on a ramp, every pixel well apart from the panel's dark
# inside. Written here, so the trial needs nothing beside the repository.
crop_two_prepare() {
  mkdir -p "$(crop_two_folder)"
  [[ -s "$(crop_two_grey)" ]] && return 0
  python3 - "$(crop_two_grey)" <<'PY'
import struct, sys, zlib
width, height = 600, 900
rows = bytearray()
for y in range(height):
    rows.append(0)
    ramp = 90 + 100 * y // height
    for x in range(width):
        rows.append(235 if (x - 300) ** 2 + (y - 450) ** 2 < 200 ** 2 else ramp)
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)) +
       chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))
open(sys.argv[1], "wb").write(png)
PY
}

# The second program, as trial_program_exec but with a runtime folder of its own.
crop_two_exec_second() {
  mkdir -p "$TRIAL_HOME/runtime2"
  chmod 700 "$TRIAL_HOME/runtime2"
  HOME="$TRIAL_HOME" XDG_CONFIG_HOME="$TRIAL_HOME/config" XDG_DATA_HOME="$TRIAL_HOME/data" \
    XDG_CACHE_HOME="$TRIAL_HOME/cache" XDG_RUNTIME_DIR="$TRIAL_HOME/runtime2" NO_AT_BRIDGE=1 \
    TAMSOR_WEB_SERVER=127.0.0.1:9 exec "$TRIAL_PROGRAM" "$@" >>"$TRIAL_HOME/program2.txt" 2>&1
}

crop_two_window_of() { xdotool search --onlyvisible --pid "$1" --name '^grey portrait\.png$' 2>/dev/null | head -n 1; }
crop_two_gone() { ! kill -0 "$1" 2>/dev/null; }

# In the first window, placed 1200 x 800: the crop button, the panel's inside (which the photo shows
# fitted in, on a dark ground, with room around it) and its Apply button, and the document view.
crop_two_button=(420 42)
crop_two_inside=(165 110 510 400)
crop_two_apply=(418 582)
crop_two_view=(0 87 944 573)

# Whether a judged picture ("X Y W H COLOUR_SHARE GROUND") is the citrus photo: it lies inside the
# area it was judged in, as wide as 3:2 (the portrait is 2:3), and mostly in colour. $2 and $3 are the
# area's size.
crop_two_is_citrus() {
  local x y w h share ground
  read -r x y w h share ground <<<"$1"
  [[ -n "$ground" ]] && ((w > 0 && h > 0 && x > 1 && y > 1 && x + w < $2 - 1 && y + h < $3 - 1)) || return 1
  ((w * 100 > h * 135 && w * 100 < h * 170)) && [[ "$(awk -v s="$share" 'BEGIN { print (s > 0.3) }')" == 1 ]]
}

# Whether the panel's dark inside shows where it opens; crop_two_shown holds the judged picture.
crop_two_panel_shown() {
  local ground
  crop_two_shown=$(trial_judge picture "$TRIAL_WINDOW" "${crop_two_inside[@]}" "$1" || true)
  ground=${crop_two_shown##* }
  [[ ${#ground} == 6 ]] && ((16#${ground:0:2} < 64 && 16#${ground:2:2} < 64 && 16#${ground:4:2} < 64))
}

crop_two_stop_second() {
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

# Apply in the crop panel open in the window at X Y; the view must then show the citrus photo's
# drawing. $1 X, $2 Y, $3 what the logs call the try, $4 the start of its screenshots' names.
crop_two_apply_and_judge() {
  local x=$1 y=$2 what=$3 shots=$4 question shown
  trial_click $((x + crop_two_apply[0])) $((y + crop_two_apply[1]))
  if ! trial_wait_for 30 eval '[[ -n "$(trial_window "Crop Image[?]")" ]]'; then
    trial_log "$what: Apply asked nothing"
    trial_shot "$shots-apply.png"
    return 1
  fi
  question=$(trial_window "Crop Image[?]")
  xdotool windowactivate --sync "$question" >/dev/null 2>&1 || true
  trial_key Return
  trial_move $((x + 1000)) $((y + 45))
  if ! trial_wait_for 30 eval '[[ -z "$(trial_window "Crop Image[?]")" ]]' || ! trial_wait_for 180 trial_program_idle; then
    trial_log "$what: the crop was not made"
    trial_shot "$shots-apply.png"
    return 1
  fi
  shown=$(trial_judge picture "$TRIAL_WINDOW" "${crop_two_view[@]}" "$shots-view.png" || true)
  if ! crop_two_is_citrus "$shown" "${crop_two_view[2]}" "${crop_two_view[3]}"; then
    trial_log "$what: after Apply the view does not show the citrus photo's drawing (${shown:-nothing settled})"
    trial_shot "$shots-applied.png"
    return 1
  fi
  trial_log "$what: after Apply the view shows $shown"
}

crop_two_try() {
  local try=$1 first_window second second_window x y w h shown
  trial_program_stop
  trial_program_start "$TRIAL_ROOT/samples/citrus.jpg" || return 1
  first_window=$TRIAL_WINDOW
  if ! trial_wait_for 180 trial_program_idle || ! trial_place_window 1200 800 10 60 ||
    ! trial_wait_for 180 trial_program_idle; then
    trial_log "crop-two-processes try $try: the first window never took input at its place"
    trial_shot "$TRIAL_OUT/crop-two-processes-$try-first.png"
    return 1
  fi

  crop_two_exec_second "$(crop_two_grey)" &
  second=$!
  if ! trial_wait_for 120 eval '[[ -n "$(crop_two_window_of "$second")" ]]'; then
    trial_log "crop-two-processes try $try: the second program showed no window (see $TRIAL_HOME/program2.txt)"
    crop_two_stop_second "$second"
    return 1
  fi
  second_window=$(crop_two_window_of "$second")
  if ! trial_wait_for 180 trial_judge idle "$second_window"; then
    trial_log "crop-two-processes try $try: the second window never took input"
    trial_shot "$TRIAL_OUT/crop-two-processes-$try-second.png"
    crop_two_stop_second "$second"
    return 1
  fi
  xdotool windowactivate --sync "$second_window" >/dev/null 2>&1 || true
  trial_key alt+F4
  if ! trial_wait_for 60 crop_two_gone "$second"; then
    trial_log "crop-two-processes try $try: Alt+F4 did not end the second program"
    crop_two_stop_second "$second"
    return 1
  fi
  wait "$second" 2>/dev/null || true

  xdotool windowactivate --sync "$first_window" >/dev/null 2>&1 || true
  if ! trial_wait_for 60 trial_program_idle; then
    trial_log "crop-two-processes try $try: the first window did not take input again"
    return 1
  fi
  read -r x y w h < <(trial_window_geometry "$TRIAL_WINDOW")
  if [[ "$w $h" != "1200 800" ]]; then
    trial_log "crop-two-processes try $try: the first window is $w x $h, not where it was placed"
    return 1
  fi
  trial_action trial_click $((x + crop_two_button[0])) $((y + crop_two_button[1]))
  trial_move $((x + 1000)) $((y + 45))
  if ! trial_wait_for 30 crop_two_panel_shown "$TRIAL_OUT/crop-two-processes-$try-panel.png"; then
    trial_log "crop-two-processes try $try: no crop panel came (the area shows ${crop_two_shown:-nothing settled})"
    trial_shot "$TRIAL_OUT/crop-two-processes-$try-crop.png"
    return 1
  fi
  shown=$crop_two_shown
  if ! crop_two_is_citrus "$shown" "${crop_two_inside[2]}" "${crop_two_inside[3]}"; then
    trial_log "crop-two-processes try $try: the crop panel does not show the citrus photo (${shown:-nothing settled})"
    trial_shot "$TRIAL_OUT/crop-two-processes-$try-crop.png"
    return 1
  fi
  trial_log "crop-two-processes try $try: the panel shows $shown"

  crop_two_apply_and_judge "$x" "$y" "crop-two-processes try $try" "$TRIAL_OUT/crop-two-processes-$try" || return 1
  rm -f "$TRIAL_OUT/crop-two-processes-$try-"*.png
}

trial_point_crop-two-processes() {
  crop_two_prepare || return 1
  trial_repeat "$1" crop_two_try
}
