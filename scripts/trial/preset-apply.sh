# A preset chosen from the browser's thumbnails replaces the drawing on the screen only with its own:
# every look from the click until the program takes input again shows the old drawing or the new
# one, never the bare photo. Tries alternate between two thumbnails, so each one changes the drawing.
trial_register 6 preset-apply "an applied preset shows the old or the new drawing, never the photo"

# Reads the screen until the new drawing has come; prints "LOOKS NEITHER" (NEITHER: looks that are
# neither drawing), or "none" when the drawing did not change within three minutes.
# Arguments: window x y width height, thumbnail x, resting x y, where the bands of a failed look go,
# and "unwatched" to only wait until the click has changed the picture, then print "applied".
preset_apply_python='
import subprocess, time
wx, wy, ww, wh, thumb_x, rest_x, rest_y = (int(v) for v in sys.argv[1:8])
watched = sys.argv[9] != "unwatched"
band = (wx + 110, wy + 104, 560, 50)
def look():
    return b"".join(grab(*band))
def idle():
    # The randomize button shows enabled only while no drawing is being made.
    button = grab(wx + ww - 38, wy + 179, 21, 21)
    return max(max(line) for line in button) > 0.63 * 255
def unexplained(picture, reference, tolerance=10):
    # Differing share once the picture is scaled to fit the reference best (a dimmed drawing is
    # the same drawing).
    cross = sum(a * b for a, b in zip(picture, reference))
    square = sum(b * b for b in reference)
    scale = cross / square if square else 1.0
    pixels = len(picture) // 3
    far = 0
    for i in range(0, len(picture), 3):
        if any(abs(picture[i + c] - scale * reference[i + c]) > tolerance for c in range(3)):
            far += 1
    return far / pixels
def settled():
    last, same, deadline = None, 0, time.time() + 180
    while time.time() < deadline:
        now = look()
        same = same + 1 if idle() and now == last else 0
        last = now
        if same >= 2:
            return now
        time.sleep(0.05)
    return None
before = settled()
if before is None:
    print("none"); sys.exit()
subprocess.run(["xdotool", "mousemove", str(wx + thumb_x), str(wy + wh - 70), "click", "1"])
subprocess.run(["xdotool", "mousemove", str(rest_x), str(rest_y)])
seen, after, same, deadline = [], None, 0, time.time() + 180
while time.time() < deadline:
    now = look()
    seen.append(now)
    done = unexplained(now, before) > (0.5 if watched else 0.25) and idle()
    same = same + 1 if done and now == after else 0
    after = now
    if same >= 2:
        break
else:
    print("none"); sys.exit()
if not watched:
    print("applied"); sys.exit()
odd = [s for s in seen if unexplained(s, before) > 0.25 and unexplained(s, after) > 0.25]
if odd:
    # The band before, the first look that was neither drawing, and after, one above the other.
    import struct, zlib
    rows = [picture[r * band[2] * 3:(r + 1) * band[2] * 3] for picture in (before, odd[0], after)
            for r in range(band[3])]
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    with open(sys.argv[8], "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", band[2], len(rows), 8, 2, 0, 0, 0))
                  + chunk(b"IDAT", zlib.compress(b"".join(b"\0" + r for r in rows), 6)) + chunk(b"IEND", b""))
print(len(seen), len(odd))
'

# The program's window, once it takes input, as "X Y WIDTH HEIGHT"; the pointer rests on the
# toolbar's empty middle, away from the picture.
preset_apply_window() {
  trial_wait_for 180 trial_program_idle || return 1
  local x y w h
  read -r x y w h < <(trial_window_geometry "$TRIAL_WINDOW")
  trial_move $((x + 700)) $((y + 45))
  echo "$x $y $w $h"
}

preset_apply_try() {
  local try=$1 x y w h thumbnail result
  if [[ -z "$TRIAL_WINDOW" ]] || ! kill -0 "$trial_program_pid" 2>/dev/null; then
    trial_program_stop
    trial_program_start "$TRIAL_ROOT/samples/citrus.jpg" || return 1
    # A preset first, unwatched (the browser's third thumbnail): until the photo's first drawing
    # is painted the program can look idle over the bare photo, and the window may still take its
    # size, which fits the picture again. A user who clicks then sees the first drawing come, as
    # nothing was drawn yet to hold; the watched tries start from a drawing.
    read -r x y w h < <(preset_apply_window) || return 1
    result=$(python3 -c "$trial_screen_python$preset_apply_python" "$x" "$y" "$w" "$h" 206 \
      $((x + 700)) $((y + 45)) "" unwatched)
    if [[ "$result" != applied ]]; then
      trial_log "preset-apply try $try: the first preset, unwatched, did not change the picture"
      trial_shot "$TRIAL_OUT/preset-apply-$try-first.png"
      trial_program_stop
      return 1
    fi
  fi
  read -r x y w h < <(preset_apply_window) || return 1
  # The browser's fourth thumbnail, then its second.
  if ((try % 2 == 1)); then thumbnail=287; else thumbnail=125; fi
  result=$(python3 -c "$trial_screen_python$preset_apply_python" "$x" "$y" "$w" "$h" "$thumbnail" \
    $((x + 700)) $((y + 45)) "$TRIAL_OUT/preset-apply-$try-bands.png" watched)
  if [[ "$result" == none ]]; then
    trial_log "preset-apply try $try: the drawing did not change"
    trial_shot "$TRIAL_OUT/preset-apply-$try-unchanged.png"
    return 1
  fi
  local looks neither
  read -r looks neither <<<"$result"
  if ((neither > 0)); then
    trial_log "preset-apply try $try: $neither of $looks looks showed neither drawing"
    trial_shot "$TRIAL_OUT/preset-apply-$try-after.png"
    return 1
  fi
  trial_log "preset-apply try $try: $looks looks, each the old or the new drawing"
}

trial_point_preset-apply() {
  trial_repeat "$1" preset_apply_try
}
