# Another process holds the settings' lock (an flock on Tamsor.plist.lock that it keeps): the
# window is moved ten times (its action), and after each move File is clicked; its menu must show
# within a second, as the window answers a user at once. A holder that keeps the lock past the
# saves' bound (10 s) is told in the window's "Your Settings" alert, which is closed with its OK
# as a user does. Once the holder lets go, the last place is saved without another move, and the
# next start brings the window there. The try's line gives the longest wait for the menu.
trial_register 25 lock-held-moves "window moves while another process holds the settings lock never freeze it"

lock_held_file() { echo "$TRIAL_HOME/config/Tamsor/Tamsor.plist"; }

# The area the File menu drops into, on the screen ("X Y W H").
lock_held_menu_area() {
  local x y w h
  read -r x y w h < <(trial_window_geometry "$TRIAL_WINDOW")
  echo $((x + 12)) $((y + 30)) 200 120
}

# Whether the settings alert shows: its OK button, blue, below the window's top middle.
lock_held_alert_shows() {
  local x y w h button="$TRIAL_OUT/lock-held-moves-ok.png"
  read -r x y w h < <(trial_window_geometry "$TRIAL_WINDOW")
  trial_judge grab-screen $((x + w / 2 - 20)) $((y + 158)) 40 10 "$button" || return 1
  [[ "$(/usr/bin/convert "$button" -format '%[fx:mean.b - mean.r > 0.15 ? 1 : 0]' info:)" == 1 ]]
}

# Closes the settings alert with its OK, as a user does, when one shows.
lock_held_close_alert() {
  local x y w h
  lock_held_alert_shows || return 0
  read -r x y w h < <(trial_window_geometry "$TRIAL_WINDOW")
  # An alert still dropping in ignores its button.
  trial_judge settled "$TRIAL_WINDOW" $((w / 2 - 280)) 40 560 140 >/dev/null || true
  trial_click $((x + w / 2)) $((y + 162))
  trial_wait_for 10 eval '! lock_held_alert_shows' || true
  trial_log "$TRIAL_POINT: the settings alert showed and was closed with its OK"
}

# Clicks File and prints how many milliseconds its menu took to show (nothing when it did not within
# 10 s), then closes it. One process grabs the area before the click and after it until it changes,
# so that the wait measured is the window's, not the start of a judge for each look.
lock_held_menu_wait() {
  local area x y w h shown
  read -r -a area < <(lock_held_menu_area)
  read -r x y w h < <(trial_window_geometry "$TRIAL_WINDOW")
  shown=$(python3 -c '
import ctypes, subprocess, sys, time
class Image(ctypes.Structure):
    _fields_ = [(name, ctypes.c_int) for name in ("width", "height", "xoffset", "format")] + \
        [("data", ctypes.c_void_p)] + [(name, ctypes.c_int) for name in
        ("byte_order", "bitmap_unit", "bitmap_bit_order", "bitmap_pad", "depth", "bytes_per_line")]
x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XGetImage.restype = ctypes.POINTER(Image)
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                          ctypes.c_ulong, ctypes.c_int]
x11.XFree.argtypes = [ctypes.c_void_p]
display = x11.XOpenDisplay(None)
root = x11.XDefaultRootWindow(display)
ax, ay, aw, ah = (int(v) for v in sys.argv[1:5])
def look():
    image = x11.XGetImage(display, root, ax, ay, aw, ah, 0xffffffff, 2)
    data = ctypes.string_at(image.contents.data, image.contents.bytes_per_line * ah)
    x11.XFree(image.contents.data)
    x11.XFree(image)
    return data
closed = look()
start = time.monotonic()
subprocess.run(["xdotool", "mousemove", sys.argv[5], sys.argv[6], "click", "1"])
while time.monotonic() - start < 10:
    if look() != closed:
        print(int((time.monotonic() - start) * 1000))
        break
    time.sleep(0.01)
' "${area[@]}" $((x + 23)) $((y + 11)))
  trial_key Escape
  sleep 1
  [[ -n "$shown" ]] && echo "$shown"
}

lock_held_try() {
  local try=$1 holder x y w h left top move waited longest=0 place wanted
  trial_program_stop
  trial_program_start "$TRIAL_ROOT/samples/citrus.jpg" || return 1
  trial_place_window 1100 700 200 150
  if ! trial_wait_for 180 trial_program_idle; then
    trial_log "lock-held-moves try $try: the program never took input"
    return 1
  fi
  # The last try's word must not be taken for this holder's.
  rm -f "$TRIAL_OUT/lock-held-moves-holder.txt"
  python3 -c '
import fcntl, sys, time
lock = open(sys.argv[1], "a")
fcntl.flock(lock, fcntl.LOCK_EX)
print("held", flush=True)
time.sleep(300)
' "$(lock_held_file).lock" >"$TRIAL_OUT/lock-held-moves-holder.txt" &
  holder=$!
  trial_wait_for 10 grep -qs held "$TRIAL_OUT/lock-held-moves-holder.txt" || { kill "$holder"; return 1; }

  read -r left top < <(xprop -id "$TRIAL_WINDOW" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g' | awk '{print $1, $3}')
  for move in $(seq 10); do
    lock_held_close_alert
    read -r x y w h < <(trial_window_geometry "$TRIAL_WINDOW")
    place="$((200 + move * 37 % 300)) $((150 + move * 23 % 200))"
    trial_action xdotool windowmove "$TRIAL_WINDOW" $((${place% *} - left)) $((${place#* } - top))
    trial_wait_for 10 eval '[[ "$(trial_window_geometry "$TRIAL_WINDOW" | cut -d" " -f1-2)" == "$place" ]]' || true
    waited=$(lock_held_menu_wait)
    # The alert of a lock kept past the bound came meanwhile: the window answered with it.
    if [[ -z "$waited" ]] && lock_held_alert_shows; then
      lock_held_close_alert
      waited=$(lock_held_menu_wait)
    fi
    if [[ -z "$waited" ]]; then
      trial_log "lock-held-moves try $try: after move $move the File menu did not show within 10 s"
      trial_shot "$TRIAL_OUT/lock-held-moves-$try-$move.png"
      kill "$holder" 2>/dev/null || true
      wait "$holder" 2>/dev/null || true
      return 1
    fi
    trial_log "lock-held-moves try $try: move $move, the menu showed after $waited ms"
    ((waited > longest)) && longest=$waited
  done
  wanted=$(trial_window_geometry "$TRIAL_WINDOW")
  # No save can have reached the file while the lock was held.
  if grep -q "name=\"windowSavedState\" val=\"$wanted " "$(lock_held_file)"; then
    trial_log "lock-held-moves try $try: the file held the window's place $wanted while another process held the lock"
    kill "$holder" 2>/dev/null || true
    wait "$holder" 2>/dev/null || true
    return 1
  fi
  kill "$holder" 2>/dev/null || true
  wait "$holder" 2>/dev/null || true
  # Saved by the window's own retry, without another move.
  if ! trial_wait_for 10 grep -q "name=\"windowSavedState\" val=\"$wanted " "$(lock_held_file)"; then
    trial_log "lock-held-moves try $try: once the lock was free the place $wanted was not saved" \
      "($(grep -o 'name="windowSavedState" val="[^"]*"' "$(lock_held_file)"))"
    return 1
  fi
  lock_held_close_alert
  trial_close_and_start_again lock-held-moves "$try" || return 1
  if ! trial_window_stays_at "$wanted" 2; then
    trial_log "lock-held-moves try $try: the next start brought the window at $trial_window_now, not $wanted"
    return 1
  fi
  trial_log "lock-held-moves try $try: the longest wait for the menu after a move was $longest ms"
  if ((longest >= 1000)); then
    trial_log "lock-held-moves try $try: the window froze $longest ms"
    return 1
  fi
}

trial_point_lock-held-moves() {
  trial_repeat "$1" lock_held_try
}
