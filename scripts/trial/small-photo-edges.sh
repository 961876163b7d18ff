# A photo of 40 x 30 pixels, dark but for a blue last column and a green last row, handed over to
# the running window with the sample photo open. Once its drawing has settled in the view, the
# picture's right edge must show the blue column and its bottom edge the green row, not the bare
# paper (a working image one column and one row short left a paper-white band there).
trial_register 51 small-photo-edges "a small photo's drawing reaches its last column and row"

small_photo_file() { echo "$TRIAL_OUT/small-photo-edges/small.png"; }

small_photo_prepare() {
  command -v convert >/dev/null || { echo "trial: ImageMagick's convert is missing (apt-get install imagemagick)" >&2; return 1; }
  mkdir -p "$(dirname "$(small_photo_file)")"
  convert -size 40x30 xc:'#303030' -fill '#1030e0' -draw 'line 39,0 39,29' -fill '#10c030' -draw 'line 0,29 38,29' \
    "$(small_photo_file)"
}

# The mean colour ("R G B", 0..255) of an area of a PNG.
small_photo_mean() {
  convert "$1" -crop "$2" +repage -format '%[fx:round(255*mean.r)] %[fx:round(255*mean.g)] %[fx:round(255*mean.b)]' info:
}

small_photo_try() {
  local try=$1 x y w h shown px py pw ph share ground view band right bottom r g b
  trial_start_idle "$try" "$TRIAL_ROOT/samples/citrus.jpg" || return 1
  trial_action trial_hand_over "$(small_photo_file)" || return 1
  if ! trial_wait_for 60 trial_program_titled small.png; then
    trial_log "$TRIAL_POINT try $try: small.png did not open"
    trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-not-opened.png"
    return 1
  fi
  read -r x y w h < <(trial_window_geometry "$TRIAL_WINDOW")
  view="$TRIAL_OUT/$TRIAL_POINT-$try-view.png"
  # The document view: below the tool strip, left of the right column, above the preset browser.
  shown=$(trial_judge picture "$TRIAL_WINDOW" 0 87 $((w - 256)) $((h - 227)) "$view" || true)
  read -r px py pw ph share ground <<<"$shown"
  if [[ -z "$ground" ]] || ((pw < 100 || ph < 75)); then
    trial_log "$TRIAL_POINT try $try: the view shows no drawing large enough (${shown:-nothing settled})"
    trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-screen.png"
    return 1
  fi
  # The outer 1.5 % of the picture on the right and at the bottom (half a photo pixel), off the corner.
  band=$((pw * 15 / 1000 > 1 ? pw * 15 / 1000 : 1))
  right=$(small_photo_mean "$view" "${band}x$((ph / 2))+$((px + pw - band))+$((py + ph / 4))")
  band=$((ph * 15 / 1000 > 1 ? ph * 15 / 1000 : 1))
  bottom=$(small_photo_mean "$view" "$((pw / 2))x${band}+$((px + pw / 4))+$((py + ph - band))")
  read -r r g b <<<"$right"
  if ((b < r + 60 || b < g + 60)); then
    trial_log "$TRIAL_POINT try $try: the picture's right edge shows $right, not the blue column (picture $shown)"
    return 1
  fi
  read -r r g b <<<"$bottom"
  if ((g < r + 40 || g < b + 40)); then
    trial_log "$TRIAL_POINT try $try: the picture's bottom edge shows $bottom, not the green row (picture $shown)"
    return 1
  fi
  trial_log "$TRIAL_POINT try $try: right edge $right, bottom edge $bottom (picture $shown)"
  ((try > 1)) && rm -f "$view"
  return 0
}

trial_point_small-photo-edges() {
  small_photo_prepare || return 1
  trial_repeat "$1" small_photo_try
}
