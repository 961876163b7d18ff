# Undoing a step after a signature was moved shows it where it was: a Signature layer added, a name
# typed and applied, the signature dragged down and to the left, the Pastel layer chosen and deleted
# with the bin, then Ctrl+Z and Ctrl+Shift+Z. The picture after the undo must show what it showed
# before the delete (the signature where the drag left it), and the picture after the redo what it
# showed after the delete. Without the drag the signature stays in the middle, where the undo's
# picture then lacks the ink it must show at the dragged place, and the try fails.
trial_register 50 signature-undo "undo and redo keep a moved signature where it was shown"

# The window's inside: 1400 x 1000 at (100, 50), so that the signature's panel shows Apply Text.
signature_undo_x=100 signature_undo_y=50 signature_undo_w=1400 signature_undo_h=1000

signature_undo_click() { trial_click $((signature_undo_x + $1)) $((signature_undo_y + $2)); }
# Rests on the window's title bar: no tip, and no brush outline over the view.
signature_undo_rest() { trial_move $((signature_undo_x + 700)) $((signature_undo_y - 8)); }

# The picture's place in the document view (window coordinates): signature_undo_picture=(X Y W H).
signature_undo_find_picture() {
  local found
  found=$(trial_judge picture "$TRIAL_WINDOW" 10 100 $((signature_undo_w - 290)) 740) || return 1
  read -r px py pw ph _ <<<"$found"
  ((pw > 200 && ph > 150)) || return 1
  signature_undo_picture=($((10 + px)) $((100 + py)) "$pw" "$ph")
}

# The picture kept as $1 once the program is idle and the picture the same over two grabs apart: a
# drawing may start a moment after the change that asks for it.
signature_undo_keep() {
  local -a p=("${signature_undo_picture[@]}")
  local attempt
  sleep 0.5
  for attempt in $(seq 20); do
    trial_wait_for 300 trial_program_idle || return 1
    trial_judge settled "$TRIAL_WINDOW" "${p[@]}" >/dev/null || return 1
    trial_judge grab-screen $((signature_undo_x + p[0])) $((signature_undo_y + p[1])) "${p[2]}" "${p[3]}" "$1" >/dev/null
    sleep 1
    trial_program_idle || continue
    trial_judge grab-screen $((signature_undo_x + p[0])) $((signature_undo_y + p[1])) "${p[2]}" "${p[3]}" \
      "$1.again.png" >/dev/null
    if (($(signature_undo_differing "$1" "$1.again.png" 0 0 "${p[2]}" "${p[3]}") == 0)); then
      rm -f "$1.again.png"
      return 0
    fi
  done
  return 1
}

# The layer rows' bottom lines as they show now.
signature_undo_rows() {
  local top
  top=$(trial_judge title-top "$TRIAL_WINDOW")
  ((top > 0)) || return 1
  trial_judge rows-now "$TRIAL_WINDOW" $((top - 9))
}

# Whether the layer row centred at window height $1 shows chosen (its teal ground above the name).
signature_undo_row_chosen() {
  local file="$TRIAL_OUT/$TRIAL_POINT-row.png" r g b
  trial_judge grab-screen $((signature_undo_x + signature_undo_w - 170)) $((signature_undo_y + $1 - 10)) 10 4 \
    "$file" >/dev/null || return 1
  read -r r g b < <(convert "$file" -format '%[fx:round(255*mean.r)] %[fx:round(255*mean.g)] %[fx:round(255*mean.b)]' info:)
  ((b > r + 25))
}

# The share of the box's pixels (picture coordinates) that differ between pictures $1 and $2, in
# hundredths of a percent.
signature_undo_differing() {
  local a=$1 b=$2 x=$3 y=$4 w=$5 h=$6 count crops="$TRIAL_OUT/$TRIAL_POINT-crop"
  convert "$a" -crop "${w}x${h}+${x}+${y}" +repage "$crops-a.png" &&
    convert "$b" -crop "${w}x${h}+${x}+${y}" +repage "$crops-b.png" || return 1
  count=$(compare -metric AE -fuzz 12% "$crops-a.png" "$crops-b.png" null: 2>&1 >/dev/null || true)
  count=${count%% *}
  rm -f "$crops-a.png" "$crops-b.png"
  [[ "$count" =~ ^[0-9.e+]+$ ]] || return 1
  awk -v c="$count" -v n=$((w * h)) 'BEGIN {printf "%d\n", 10000 * c / n}'
}

# A Signature layer from the add button's list, "Newcomer" typed over its text and applied.
signature_undo_sign() {
  local attempt top
  for attempt in 1 2 3; do
    signature_undo_click $((signature_undo_w - 98)) 72
    trial_wait_for 5 trial_judge list-open "$TRIAL_WINDOW" && break
  done
  trial_judge list-open "$TRIAL_WINDOW" || return 1
  signature_undo_click $((signature_undo_w - 98)) 410
  signature_undo_rest
  trial_wait_for 300 trial_program_idle || return 1
  trial_wait_for 30 eval '(( $(trial_judge title-top "$TRIAL_WINDOW") > 0 ))' || return 1
  top=$(trial_judge title-top "$TRIAL_WINDOW")
  signature_undo_click $((signature_undo_w - 139)) $((top + 324))
  sleep 0.3
  trial_key ctrl+a
  trial_type "Newcomer"
  sleep 0.5
  signature_undo_click $((signature_undo_w - 61)) $((top + 387))
  signature_undo_rest
}

# Pressed inside the signature's frame, left of and below its middle, and carried by (DX, DY).
signature_undo_drag() {
  local -a p=("${signature_undo_picture[@]}")
  local fx=$((signature_undo_x + p[0] + p[2] / 2 - 64)) fy=$((signature_undo_y + p[1] + p[3] / 2 + 24)) step
  local -a drag=(mousemove "$fx" "$fy" mousedown 1 sleep 0.3)
  for step in $(seq 10); do
    drag+=(mousemove $((fx + step * signature_undo_dx / 10)) $((fy + step * signature_undo_dy / 10)) sleep 0.05)
  done
  drag+=(sleep 0.3 mouseup 1)
  xdotool "${drag[@]}"
  signature_undo_rest
}

signature_undo_try() {
  local try=$1 out="$TRIAL_OUT/$TRIAL_POINT-$try"
  trial_program_stop
  trial_program_start "$TRIAL_ROOT/samples/citrus.jpg" || return 1
  signature_undo_rest
  # Placed once the window has come up whole: a start sets its size as it opens.
  if ! trial_wait_for 300 trial_program_idle ||
    ! trial_place_window "$signature_undo_w" "$signature_undo_h" "$signature_undo_x" "$signature_undo_y" ||
    ! trial_window_stays_at "$signature_undo_x $signature_undo_y $signature_undo_w $signature_undo_h" 1 ||
    ! trial_wait_for 300 trial_program_idle || ! trial_wait_for 60 signature_undo_find_picture ||
    ! signature_undo_sign || ! signature_undo_keep "$out-applied.png"; then
    trial_log "$TRIAL_POINT try $try: the signature could not be added and applied"
    trial_shot "$out-sign.png"
    return 1
  fi
  local -a p=("${signature_undo_picture[@]}")
  # The signature's frame: 700 x 250 of the photo's 1350 x 890, in the middle; the drag moves it by
  # a fifth of the picture left and a third of its frame's height below its old place.
  local fw=$((p[2] * 700 / 1350)) fh=$((p[3] * 250 / 890))
  signature_undo_dx=$((-p[2] / 5)) signature_undo_dy=$((fh * 4 / 3))
  local -a middle=($(((p[2] - fw) / 2)) $(((p[3] - fh) / 2)) "$fw" "$fh")
  local -a dragged=($((middle[0] + signature_undo_dx)) $((middle[1] + signature_undo_dy)) "$fw" "$fh")
  trial_action signature_undo_drag
  signature_undo_keep "$out-framed.png" || return 1
  # The Pastel row chosen (a click the busy program missed is made again): the signature's frame
  # leaves the picture. That picture is kept, and the row deleted.
  local attempt
  for attempt in 1 2 3 4 5; do
    signature_undo_click $((signature_undo_w - 125)) 150
    signature_undo_rest
    trial_wait_for 5 signature_undo_row_chosen 150 && break
  done
  if ! signature_undo_row_chosen 150 || signature_undo_row_chosen 118; then
    trial_log "$TRIAL_POINT try $try: the Pastel row was not chosen"
    trial_shot "$out-row.png"
    return 1
  fi
  signature_undo_keep "$out-moved.png" || return 1
  for attempt in 1 2 3; do
    signature_undo_click $((signature_undo_w - 63)) 71
    signature_undo_rest
    trial_wait_for 10 eval '(( $(signature_undo_rows | wc -w) == 2 ))' && break
  done
  if (($(signature_undo_rows | wc -w) != 2)); then
    trial_log "$TRIAL_POINT try $try: the bin did not delete the Pastel row"
    trial_shot "$out-bin.png"
    return 1
  fi
  signature_undo_keep "$out-deleted.png" || return 1
  trial_key ctrl+z
  signature_undo_keep "$out-undone.png" || return 1
  trial_key ctrl+shift+z
  signature_undo_keep "$out-redone.png" || return 1

  # Hundredths of a percent of the frame's pixels that differ.
  local undone_moved undone_middle undone_applied redone_moved redone_middle
  undone_moved=$(signature_undo_differing "$out-undone.png" "$out-moved.png" "${dragged[@]}")
  undone_middle=$(signature_undo_differing "$out-undone.png" "$out-moved.png" "${middle[@]}")
  undone_applied=$(signature_undo_differing "$out-undone.png" "$out-applied.png" "${dragged[@]}")
  redone_moved=$(signature_undo_differing "$out-redone.png" "$out-deleted.png" "${dragged[@]}")
  redone_middle=$(signature_undo_differing "$out-redone.png" "$out-deleted.png" "${middle[@]}")
  trial_log "$TRIAL_POINT try $try: differing (0.01 %): undone/before the delete $undone_moved at the dragged place," \
    "$undone_middle in the middle; undone/before the drag $undone_applied at the dragged place;" \
    "redone/after the delete $redone_moved and $redone_middle"
  # As shown before: next to nothing differs. The signature's ink at the dragged place: much more.
  if ((undone_moved > 100 || undone_middle > 100 || undone_applied < 500 || redone_moved > 100 ||
    redone_middle > 100)); then
    trial_shot "$out-screen.png"
    return 1
  fi
  [[ -n "${SIGNATURE_UNDO_KEEP:-}" ]] || rm -f "$out"-{applied,framed,moved,deleted,undone,redone}.png
}

trial_point_signature-undo() {
  command -v compare >/dev/null || {
    echo "trial: ImageMagick is missing (apt-get install imagemagick)" >&2
    trial_result 0 "$1"
    return
  }
  trial_repeat "$1" signature_undo_try
}
