# A photo cut short: a PNG of the sample photo cut to its first 3,000 bytes, the sample JPEG (a
# progressive one) cut to a fifth and a baseline copy of it cut to three fifths, handed over to the
# running window with the sample photo open. The window must open what there is (the cut file's name
# in its title) and say it is incomplete: once the view has settled, the alert lies over the window's
# top and stays. Given to -r, the run must write nothing and end with status 3, naming the file as
# incomplete on the standard error. The sample and its baseline copy without their end marker (the
# last two bytes) hold every row: the window opens them without a word, and -r draws them.
trial_register 46 cut-short "photos cut short are told, in the window and in -r; JPEGs without their end marker are whole"

cut_short_folder() { echo "$TRIAL_OUT/cut-short"; }

cut_short_prepare() {
  local folder sample=$TRIAL_ROOT/samples/citrus.jpg
  folder=$(cut_short_folder)
  mkdir -p "$folder"
  # The PNG and the baseline copy (the same coefficients in one scan) by libjpeg and libpng.
  cat >"$folder/copies.c" <<'C'
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <jpeglib.h>
#include <png.h>
int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    FILE* in = fopen(argv[2], "rb");
    FILE* out = fopen(argv[3], "wb");
    if (in == NULL || out == NULL)
        return 1;
    struct jpeg_error_mgr errors;
    struct jpeg_decompress_struct source;
    source.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&source);
    jpeg_stdio_src(&source, in);
    jpeg_read_header(&source, TRUE);
    if (strcmp(argv[1], "baseline") == 0)
    {
        jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&source);
        struct jpeg_compress_struct copy;
        copy.err = &errors;
        jpeg_create_compress(&copy);
        jpeg_stdio_dest(&copy, out);
        jpeg_copy_critical_parameters(&source, &copy);
        copy.optimize_coding = TRUE;
        jpeg_write_coefficients(&copy, coefficients);
        jpeg_finish_compress(&copy);
        jpeg_destroy_compress(&copy);
    }
    else
    {
        source.out_color_space = JCS_RGB;
        jpeg_start_decompress(&source);
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
        png_infop info = png_create_info_struct(png);
        png_init_io(png, out);
        png_set_IHDR(png, info, source.output_width, source.output_height, 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        JSAMPROW row = malloc((size_t)source.output_width * 3);
        while (source.output_scanline < source.output_height)
        {
            jpeg_read_scanlines(&source, &row, 1);
            png_write_row(png, row);
        }
        png_write_end(png, info);
        png_destroy_write_struct(&png, &info);
        free(row);
        jpeg_finish_decompress(&source);
    }
    jpeg_destroy_decompress(&source);
    fclose(in);
    return fclose(out) == 0 ? 0 : 1;
}
C
  cc -O2 -o "$folder/copies" "$folder/copies.c" -ljpeg -lpng || return 1
  [[ -s "$folder/citrus.png" ]] || "$folder/copies" png "$sample" "$folder/citrus.png" || return 1
  [[ -s "$folder/baseline.jpg" ]] || "$folder/copies" baseline "$sample" "$folder/baseline.jpg" || return 1
  head -c 3000 "$folder/citrus.png" >"$folder/cut-citrus.png"
  head -c $(($(stat -c %s "$sample") / 5)) "$sample" >"$folder/cut-citrus.jpg"
  head -c $(($(stat -c %s "$folder/baseline.jpg") * 3 / 5)) "$folder/baseline.jpg" >"$folder/cut-baseline.jpg"
  head -c -2 "$sample" >"$folder/no-end-citrus.jpg"
  head -c -2 "$folder/baseline.jpg" >"$folder/no-end-baseline.jpg"
}

# The photos tried in turn, and whether each is incomplete.
cut_short_names=(cut-citrus.png cut-citrus.jpg no-end-citrus.jpg cut-baseline.jpg no-end-baseline.jpg)
cut_short_told() { [[ $1 == cut-* ]]; }

cut_short_alert_down() {
  local x y w h
  read -r x y w h < <(trial_window_geometry "$TRIAL_WINDOW")
  ! trial_judge as-before $((x + w / 2 - 280)) $((y + 40)) 560 40 "$1"
}

cut_short_try() {
  local try=$1 folder name before
  folder=$(cut_short_folder)
  name=${cut_short_names[$(((try - 1) % ${#cut_short_names[@]}))]}

  trial_start_idle "$try" "$TRIAL_ROOT/samples/citrus.jpg" || return 1
  before="$TRIAL_OUT/$TRIAL_POINT-$try-before.png"
  trial_shot "$before"

  trial_action trial_hand_over "$folder/$name" || return 1
  if ! trial_wait_for 60 trial_program_titled "$name"; then
    trial_log "$TRIAL_POINT try $try: $name did not open"
    trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-not-opened.png"
    return 1
  fi
  # Told once the drawing of what there is has settled (the tool strip, greyed while it is made,
  # shows in the same area): the alert then still lies there, and stays. A whole photo has none then,
  # nor a moment later.
  if ! trial_judge view "$TRIAL_WINDOW" "$TRIAL_OUT/$TRIAL_POINT-$try-view.png" >/dev/null; then
    trial_log "$TRIAL_POINT try $try: the view did not settle after $name opened"
    trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-busy.png"
    return 1
  fi
  rm -f "$TRIAL_OUT/$TRIAL_POINT-$try-view.png"
  if cut_short_told "$name"; then
    if ! cut_short_alert_down "$before"; then
      trial_log "$TRIAL_POINT try $try: $name opened without a word"
      trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-no-alert.png"
      return 1
    fi
    sleep 2
    if ! cut_short_alert_down "$before"; then
      trial_log "$TRIAL_POINT try $try: the word on $name went by itself"
      return 1
    fi
    ((try > 2)) || trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-told.png"
  else
    local look
    for look in now later; do
      [[ $look == now ]] || sleep 2
      if cut_short_alert_down "$before"; then
        trial_log "$TRIAL_POINT try $try: $name, a whole photo, was told about ($look)"
        trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-alert.png"
        return 1
      fi
    done
    ((try > ${#cut_short_names[@]})) || trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-whole.png"
  fi

  # -r: a cut photo gives nothing written, status 3 and the file named as incomplete; a whole one
  # is drawn.
  local out="$TRIAL_OUT/$TRIAL_POINT-$try-drawing.png" errors="$TRIAL_HOME/program.txt" run status=0
  rm -f "$out"
  : >"$errors"
  trial_action trial_program_exec -r "$folder/$name,$out" &
  run=$!
  if ! trial_wait_for 300 eval '! kill -0 "$run" 2>/dev/null'; then
    trial_log "$TRIAL_POINT try $try: -r with $name did not end"
    kill "$run" 2>/dev/null
    wait "$run" 2>/dev/null || true
    return 1
  fi
  wait "$run" || status=$?
  local result
  result="-r with $name ended with $status, $([[ -s "$out" ]] && echo "a drawing written" ||
    echo "nothing written"): $(grep '^Tamsor' "$errors" | head -n 2)"
  if cut_short_told "$name"; then
    if ((status != 3)) || [[ -e "$out" ]] || ! grep -qF "Tamsor: \"$name\" is incomplete" "$errors"; then
      trial_log "$TRIAL_POINT try $try: $result"
      return 1
    fi
  elif ((status != 0)) || [[ ! -s "$out" ]] || grep -q "incomplete" "$errors"; then
    trial_log "$TRIAL_POINT try $try: $result"
    return 1
  fi
  rm -f "$before" "$out"
}

trial_point_cut-short() {
  cut_short_prepare || { trial_result 0 "$1"; return; }
  trial_repeat "$1" cut_short_try
}
