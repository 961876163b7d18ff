# A photo handed over by a later start while a preset is being named (the "Save Preset" box of
# Ctrl+Shift+S) or while "Replace Preset?" asks about an existing one: the handed-over photo waits
# for the answer. A factory Chalk preset is applied from the browser, the box opened and a name
# typed (preset-replace-handover: the name of the user's own Charcoal preset saved just before, so
# "Replace Preset?" comes), then the later start hands over the bee photo and, 3 s on (the photo
# would have opened by then), Return answers. Passes when the window still showed the first photo
# at the answer, the preset then holds the stack shown (the factory preset's layer classes, not the
# handed-over photo's default stack, nor the user's older one) with a thumbnail drawn from the first
# photo (warm citrus, not the purple bee), and the handed-over photo opens after.
trial_register 29 preset-name-handover "a photo handed over while a preset is named opens after it, the preset the stack shown"
trial_register 30 preset-replace-handover "a photo handed over while Replace Preset? asks opens after it, the preset the stack shown"

preset_handover_folder() { echo "$TRIAL_OUT/preset-handover"; }
preset_handover_photo() { echo "$(preset_handover_folder)/citrus.jpg"; }
preset_handover_other() { echo "$(preset_handover_folder)/handed-over bee.jpg"; }

preset_handover_prepare() {
  mkdir -p "$(preset_handover_folder)"
  command -v identify >/dev/null || { echo "trial: ImageMagick is missing (apt-get install imagemagick)" >&2; return 1; }
  cp "$TRIAL_ROOT/samples/citrus.jpg" "$(preset_handover_photo)"
  cp "$TRIAL_ROOT/samples/animal-bee-2mp.jpg" "$(preset_handover_other)"
}

# The question's window title, as a pattern for trial_window.
preset_handover_question='Replace Preset[?]'

preset_handover_presets() { echo "$TRIAL_HOME/config/Tamsor/EffectPresets"; }

# The layer classes of a preset file (app/presets/PresetFile.cpp: a magic, for VER3 the thumbnail's
# offset and size, then the settings as pairs of strings; ClassName1.. name the layers bottom up).
preset_handover_classes() {
  python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
if data[:4] == b"VER3":
    body = data[12:struct.unpack("<i", data[4:8])[0]]
elif data[:4] == b"VER2":
    body = data[4:]
else:
    sys.exit("no preset")
parts = body.split(b"\0")
layers = {int(key[9:]): parts[i + 1].decode() for i, key in enumerate(parts[:-1])
          if key.startswith(b"ClassName") and key[9:].isdigit()}
print(" ".join(layers[n] for n in sorted(layers)))
PY
}

# How much redder than blue the preset's thumbnail is on average (0..255): about 100 for a drawing
# of the citrus photo, about 15 for one of the bee.
preset_handover_warmth() {
  local thumbnail="$TRIAL_OUT/$TRIAL_POINT-thumbnail.jpg"
  python3 - "$1" "$thumbnail" <<'PY' || return 1
import struct, sys
data = open(sys.argv[1], "rb").read()
offset, size = struct.unpack("<ii", data[4:12])
open(sys.argv[2], "wb").write(data[offset:offset + size])
PY
  convert "$thumbnail" -resize '1x1!' -format '%[fx:int(255*(r-b))]' info: 2>/dev/null
}

# The picture band into $1 once the program takes input and it settled.
preset_handover_drawing() {
  local x y w h
  read -r x y w h < <(trial_window_geometry "$TRIAL_WINDOW")
  trial_move $((x + 700)) $((y + 45))
  trial_judge drawing "$TRIAL_WINDOW" "$1"
}

# Clicks the browser's thumbnail at $2 and sees the drawing change (as preset-apply does).
preset_handover_apply() {
  local try=$1 thumbnail=$2 result
  local before="$TRIAL_OUT/$TRIAL_POINT-$try-drawing.png"
  if ! preset_handover_drawing "$before"; then
    trial_log "$TRIAL_POINT try $try: the program never took input"
    return 1
  fi
  if ! result=$(trial_judge apply-preset "$TRIAL_WINDOW" "$thumbnail" "$before" "$TRIAL_OUT/$TRIAL_POINT-$try-apply"); then
    trial_log "$TRIAL_POINT try $try: the thumbnail at $thumbnail did not change the drawing ($result)"
    return 1
  fi
  trial_move 5 5
  trial_wait_for 120 trial_program_idle || return 1
  rm -f "$before" "$TRIAL_OUT/$TRIAL_POINT-$try-apply.png"
}

# A category tab of the browser, the first (Chalk) or the second (Charcoal), clicked once the
# program takes input; the strip's accent then starts at the tab.
preset_handover_tab_chosen() { [[ "$(trial_judge strip-now "$TRIAL_WINDOW" | cut -d' ' -f1)" == "$1" ]]; }
preset_handover_tab() {
  local try=$1 tab=$2 x y w h
  if ! trial_wait_for 120 trial_program_idle; then
    trial_log "$TRIAL_POINT try $try: the program never took input"
    return 1
  fi
  read -r x y w h < <(trial_window_geometry "$TRIAL_WINDOW")
  trial_click $((x + 120 * tab)) $((y + h - 127))
  trial_move 5 5
  if ! trial_wait_for 10 preset_handover_tab_chosen $((60 + 120 * (tab - 1))); then
    trial_log "$TRIAL_POINT try $try: the category tab $tab was not chosen (strip: $(trial_judge strip-now "$TRIAL_WINDOW"))"
    trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-tab.png"
    return 1
  fi
}

# The "Save Preset" box comes down over the window's top: the area there settles unlike before.
preset_handover_area() {
  local x y w h
  read -r x y w h < <(trial_window_geometry "$TRIAL_WINDOW")
  echo $((x + w / 2 - 150)) $((y + 40)) 300 40
}
preset_handover_box_down() {
  local area x y w h
  read -r -a area < <(preset_handover_area)
  ! trial_judge as-before "${area[@]}" "$1" || return 1
  read -r x y w h < <(trial_window_geometry "$TRIAL_WINDOW")
  trial_judge settled "$TRIAL_WINDOW" $((w / 2 - 150)) 40 300 40
}

# Ctrl+Shift+S and the name typed into the box once it is down.
preset_handover_name() {
  local try=$1 name=$2
  local before="$TRIAL_OUT/$TRIAL_POINT-$try-before.png"
  xdotool windowactivate --sync "$TRIAL_WINDOW" 2>/dev/null || true
  trial_shot "$before"
  trial_key ctrl+shift+s
  if ! trial_wait_for 60 preset_handover_box_down "$before"; then
    trial_log "$TRIAL_POINT try $try: the Save Preset box did not come down"
    trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-box.png"
    return 1
  fi
  rm -f "$before"
  trial_type "$name"
}

# The later start that hands the bee photo over; it ends once it did.
preset_handover_give() {
  local status=0
  trial_program_exec "$(preset_handover_other)" &
  local pid=$!
  if ! trial_wait_for 60 eval "! kill -0 $pid 2>/dev/null"; then
    kill "$pid" 2>/dev/null || true
    status=timeout
  fi
  wait "$pid" 2>/dev/null || status=$?
  echo "$status" >"$TRIAL_HOME/later-start.txt"
}

preset_handover_title() { xdotool getwindowname "$TRIAL_WINDOW" 2>/dev/null; }
preset_handover_opened() { [[ "$(preset_handover_title)" == "$(basename "$(preset_handover_other)")" ]]; }

# The hand-over (the point's action) while the question is open, 3 s, then the answer. What went
# wrong before the answer (the handed-over photo already shown) goes to preset_handover_failed.
preset_handover_give_and_answer() {
  local try=$1 question=$2 status title
  preset_handover_failed=""
  trial_action preset_handover_give
  status=$(cat "$TRIAL_HOME/later-start.txt" 2>/dev/null || echo none)
  if [[ -z "${TRIAL_WITHOUT_ACTIONS:-}" && "$status" != 0 ]]; then
    trial_log "$TRIAL_POINT try $try: the later start ended with status $status (see $TRIAL_HOME/program.txt)"
    return 1
  fi
  sleep 3
  title=$(preset_handover_title)
  trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-asked.png"
  if [[ -n "$question" ]]; then
    local asking
    asking=$(trial_window "$question")
    if [[ -z "$asking" ]]; then
      trial_log "$TRIAL_POINT try $try: the question was gone before the answer"
      return 1
    fi
    if [[ "$(xdotool getwindowfocus 2>/dev/null)" != "$asking" ]]; then
      trial_log "$TRIAL_POINT try $try: the question had lost the focus; given it back before Return"
      xdotool windowactivate --sync "$asking" 2>/dev/null || true
    fi
  fi
  trial_key Return
  if [[ "$title" != "$(basename "$(preset_handover_photo)")" ]]; then
    preset_handover_failed=" the window showed '$title' before the answer (see $TRIAL_POINT-$try-asked.png);"
  fi
}

# The preset holds the classes of the factory preset $3, its thumbnail drawn from the first photo,
# then the handed-over photo opens.
preset_handover_judge() {
  local try=$1 file=$2 factory=$3 expected held warmth failed=$preset_handover_failed
  expected=$(preset_handover_classes "$factory")
  if ! trial_wait_for 60 eval '[[ "$(preset_handover_classes "$file" 2>/dev/null)" == "$expected" ]]'; then
    held=$(preset_handover_classes "$file" 2>/dev/null || echo "no preset")
    failed+=" '$(basename "$file")' holds '$held', not the stack shown ('$expected');"
  fi
  # Written whole before it is judged: the thumbnail comes last.
  sleep 1
  warmth=$(preset_handover_warmth "$file" 2>/dev/null || true)
  if [[ -z "$warmth" ]] || ((warmth < 60)); then
    failed+=" its thumbnail is not of the first photo (red over blue by '$warmth', see $TRIAL_POINT-thumbnail.jpg);"
  fi
  if ! trial_wait_for 120 preset_handover_opened; then
    failed+=" the handed-over photo did not open (title: $(preset_handover_title));"
  fi
  if [[ -n "$failed" ]]; then
    trial_log "$TRIAL_POINT try $try:$failed"
    trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-after.png"
    return 1
  fi
  trial_log "$TRIAL_POINT try $try: the preset holds '$expected', its thumbnail red over blue by $warmth; then the photo opened"
  # One picture of the question with the photo waiting stays to look at.
  ((try == 1)) || rm -f "$TRIAL_OUT/$TRIAL_POINT-$try-asked.png"
}

preset_handover_start() {
  local try=$1
  trial_program_stop
  trial_program_start "$(preset_handover_photo)" || return 1
  rm -f "$TRIAL_HOME/later-start.txt"
}

# The browser's second or fourth Chalk thumbnail, by try.
preset_handover_chalk() { if (($1 % 2 == 1)); then echo 123 02; else echo 287 04; fi; }

preset_name_handover_try() {
  local try=$1 x number
  local name="Named $try"
  read -r x number < <(preset_handover_chalk "$try")
  preset_handover_start "$try" || return 1
  preset_handover_apply "$try" "$x" || return 1
  preset_handover_name "$try" "$name" || return 1
  preset_handover_give_and_answer "$try" "" || return 1
  preset_handover_judge "$try" "$(preset_handover_presets)/Chalk/$name.pre" \
    "$(preset_handover_presets)/Chalk/Chalk $number.pre"
}

preset_replace_handover_try() {
  local try=$1 x number file
  local name="Mine $try"
  read -r x number < <(preset_handover_chalk "$try")
  preset_handover_start "$try" || return 1
  file="$(preset_handover_presets)/Chalk/$name.pre"
  # The user's own preset first: a Charcoal drawing saved into the Chalk category.
  preset_handover_tab "$try" 2 || return 1
  preset_handover_apply "$try" 123 || return 1
  preset_handover_tab "$try" 1 || return 1
  preset_handover_name "$try" "$name" || return 1
  trial_key Return
  if ! trial_wait_for 120 eval '[[ "$(preset_handover_classes "$file" 2>/dev/null)" == *CharcoalEffect* ]]'; then
    trial_log "$TRIAL_POINT try $try: the first '$name' was not saved"
    trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-first.png"
    return 1
  fi
  trial_wait_for 120 trial_program_idle || return 1

  # Then a Chalk drawing under the same name.
  preset_handover_apply "$try" "$x" || return 1
  preset_handover_name "$try" "$name" || return 1
  trial_key Return
  if ! trial_wait_for 60 eval '[[ -n "$(trial_window "$preset_handover_question")" ]]'; then
    trial_log "$TRIAL_POINT try $try: 'Replace Preset?' did not ask"
    trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-question.png"
    return 1
  fi
  preset_handover_give_and_answer "$try" "$preset_handover_question" || return 1
  preset_handover_judge "$try" "$file" "$(preset_handover_presets)/Chalk/Chalk $number.pre"
}

trial_point_preset-name-handover() {
  preset_handover_prepare || { trial_result 0 "$1"; return; }
  trial_repeat "$1" preset_name_handover_try
}

trial_point_preset-replace-handover() {
  preset_handover_prepare || { trial_result 0 "$1"; return; }
  trial_repeat "$1" preset_replace_handover_try
}
