# Sourced by scripts/trial-user.sh: what a trial needs to use the real program as a user does, on a
# display of its own (Xvfb + openbox) and judged from the screen.
#
# A point is a file scripts/trial/NAME.sh that, when sourced, registers itself and defines its
# function:
#     trial_register 1 tooltip "a toolbar tooltip leaves with the pointer"
#     trial_point_tooltip() { ...; trial_repeat "$1" tooltip_try; }
# The number orders the points; trial-user.sh runs trial_point_NAME with the number of tries (20
# unless TRIAL_TRIES says otherwise) while the machine is under load, and the point prints its
# line with trial_repeat (one try per call of its try function, which returns 0 when the try went
# as a user wants) or trial_result. A point starts and stops the program itself (trial_program_start
# and trial_program_stop), as often as its tries need. Files of failed tries (screenshots) go under
# $TRIAL_OUT/NAME-TRY-*.
#
# Helpers (all on the trial's display, coordinates on the screen unless said):
#   trial_program_start [ARGS...]  the release program with a fresh home and no start-up tips;
#                                  sets TRIAL_WINDOW once its main window is up and focused
#   trial_program_stop             ends it (and any dialog of it)
#   trial_window NAME              the id of a visible window titled exactly NAME, or nothing
#   trial_window_geometry ID       prints "X Y WIDTH HEIGHT" of the window's inside
#   trial_wait_for SECONDS CMD...  runs CMD every 0.1 s until it succeeds; false at the deadline
#   trial_move X Y, trial_click X Y, trial_key KEY..., trial_type TEXT   real input through xdotool
#   trial_grabbed_move X Y         moves the pointer while another client holds a pointer grab, as
#                                  a screen grabber or the window manager does now and then
#   trial_colour_share X Y W H RRGGBB [TOLERANCE]  prints the percentage of the area's pixels
#                                  within TOLERANCE (default 0) of the colour in each channel
#   trial_program_idle             whether the program takes input: its adjustment panel's randomize
#                                  button shows enabled, which it does not while a drawing is made
#   trial_shot FILE                the whole screen as a PNG picture, to look at
#   trial_repeat TRIES FUNCTION    runs FUNCTION (given the try's number) TRIES times and prints
#                                  the point's line; trial_result PASSED TRIES prints it alone
# Variables: TRIAL_ROOT (the worktree), TRIAL_PROGRAM, TRIAL_HOME (the current program's home),
# TRIAL_POINT (the running point's name), TRIAL_OUT.

trial_point_names=()
declare -A trial_point_number trial_point_title

trial_register() {
  trial_point_names+=("$2")
  trial_point_number[$2]=$1
  trial_point_title[$2]=$3
}

trial_log() { echo "[$(date +%T)] $*" >&2; }

# --- display and window manager ---------------------------------------------------------------
trial_display_pid="" trial_manager_pid=""
trial_start_display() {
  # Not the first free number, as the server would pick: programs without DISPLAY go to :0.
  local n
  for n in $(seq 150 250); do
    [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] && continue
    Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    trial_display_pid=$!
    for _ in $(seq 100); do [[ -e /tmp/.X11-unix/X$n ]] && break; sleep 0.05; done
    kill -0 "$trial_display_pid" 2>/dev/null && [[ -e /tmp/.X11-unix/X$n ]] && break
    trial_display_pid=""
  done
  [[ -n "$trial_display_pid" ]] || { echo "trial: Xvfb did not start" >&2; return 1; }
  export DISPLAY=":$n"
  openbox --sm-disable >"$TRIAL_OUT/openbox.txt" 2>&1 &
  trial_manager_pid=$!
  trial_wait_for 20 eval 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' ||
    { echo "trial: openbox did not start" >&2; return 1; }
}

trial_stop_display() {
  local pid
  for pid in $trial_manager_pid $trial_display_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  trial_manager_pid="" trial_display_pid=""
}

# --- load -------------------------------------------------------------------------------------
trial_load_pids=()
trial_start_load() {
  local i
  for ((i = 0; i < $1; ++i)); do
    (while :; do :; done) &
    trial_load_pids+=($!)
  done
}

trial_stop_load() {
  local pid
  for pid in "${trial_load_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${trial_load_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  trial_load_pids=()
}

# --- the program ------------------------------------------------------------------------------
TRIAL_WINDOW="" TRIAL_HOME=""
trial_program_pid=""
trial_program_start() {
  TRIAL_HOME=$(mktemp -d "$TRIAL_OUT/home.XXXXXX")
  mkdir -p "$TRIAL_HOME/config/Tamsor" "$TRIAL_HOME/data" "$TRIAL_HOME/runtime" "$TRIAL_HOME/cache"
  chmod 700 "$TRIAL_HOME/runtime"
  cat >"$TRIAL_HOME/config/Tamsor/Tamsor.plist" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="SxInfoWizardControllerShouldOpen_tamsorStartupTips" val="0"/>
</PROPERTIES>
EOF
  HOME="$TRIAL_HOME" XDG_CONFIG_HOME="$TRIAL_HOME/config" XDG_DATA_HOME="$TRIAL_HOME/data" \
    XDG_CACHE_HOME="$TRIAL_HOME/cache" XDG_RUNTIME_DIR="$TRIAL_HOME/runtime" NO_AT_BRIDGE=1 \
    TAMSOR_WEB_SERVER=127.0.0.1:9 "$TRIAL_PROGRAM" "$@" >"$TRIAL_HOME/program.txt" 2>&1 &
  trial_program_pid=$!
  TRIAL_WINDOW=""
  local focused
  for _ in $(seq 1200); do
    # Its main window, titled with the program's name or the photo's, once the manager focused it.
    focused=$(xdotool getwindowfocus 2>/dev/null || true)
    if [[ -n "$focused" && "$(xdotool getwindowpid "$focused" 2>/dev/null)" == "$trial_program_pid" ]] &&
      xdotool search --onlyvisible --pid "$trial_program_pid" 2>/dev/null | grep -qx "$focused"; then
      TRIAL_WINDOW=$focused
      return 0
    fi
    kill -0 "$trial_program_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "trial: the program's window did not come (see $TRIAL_HOME/program.txt)" >&2
  return 1
}

trial_program_stop() {
  [[ -n "$trial_program_pid" ]] || return 0
  kill "$trial_program_pid" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$trial_program_pid" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$trial_program_pid" 2>/dev/null || true
  wait "$trial_program_pid" 2>/dev/null || true
  trial_program_pid="" TRIAL_WINDOW=""
}

# --- windows, input, screen -------------------------------------------------------------------
trial_window() {
  xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1
}

trial_window_geometry() {
  xwininfo -id "$1" 2>/dev/null | awk '
    /Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
    /^ *Width:/ {w = $NF} /^ *Height:/ {h = $NF}
    END {if (w != "") print x, y, w, h}'
}

trial_wait_for() {
  local seconds=$1
  shift
  local deadline=$((SECONDS + seconds))
  while ((SECONDS <= deadline)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# The output of a command once it stays the same over three looks a tenth of a second apart
# (at most 30 s): the screen after an animation or a layout has settled.
trial_settled() {
  local last="" now same=0
  for _ in $(seq 300); do
    now=$("$@")
    if [[ "$now" == "$last" ]]; then same=$((same + 1)); else same=0; fi
    last=$now
    ((same >= 2)) && { echo "$now"; return 0; }
    sleep 0.1
  done
  return 1
}

trial_move() { xdotool mousemove "$1" "$2"; }
trial_click() { xdotool mousemove "$1" "$2" click 1; }
trial_key() { xdotool key --clearmodifiers "$@"; }
trial_type() { xdotool type --delay 40 -- "$1"; }

trial_grabbed_move() {
  python3 -c '
import ctypes, subprocess, sys
x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XGrabPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_uint, ctypes.c_int,
                             ctypes.c_int, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
x11.XUngrabPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
display = x11.XOpenDisplay(None)
x11.XGrabPointer(display, x11.XDefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0)
x11.XSync(display, 0)
subprocess.run(["xdotool", "mousemove", sys.argv[1], sys.argv[2]])
x11.XUngrabPointer(display, 0)
x11.XSync(display, 0)
' "$1" "$2"
}

# The screen read through Xlib straight from the server (no screenshot tool needed).
trial_screen_python='
import ctypes, sys
x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]
x11.XGetImage.restype = ctypes.POINTER(XImage)
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                          ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
def grab(x, y, w, h):
    display = x11.XOpenDisplay(None)
    shot = x11.XGetImage(display, x11.XDefaultRootWindow(display), x, y, w, h, 0xFFFFFFFF, 2)
    if not shot:
        sys.exit("trial: the screen could not be read")
    image = shot.contents
    assert image.bits_per_pixel == 32 and image.byte_order == 0
    rows = []
    for row in range(h):
        line = ctypes.string_at(ctypes.addressof(image.data.contents) + row * image.bytes_per_line, w * 4)
        rows.append(bytes(b for i in range(0, len(line), 4) for b in (line[i + 2], line[i + 1], line[i])))
    # A point that looks many times in one process would otherwise run out of connections.
    x11.XCloseDisplay(display)
    return rows
'

trial_colour_share() {
  python3 -c "$trial_screen_python"'
x, y, w, h = (int(v) for v in sys.argv[1:5])
colour = bytes.fromhex(sys.argv[5])
tolerance = int(sys.argv[6])
x0, y0 = max(x, 0), max(y, 0)
w, h = min(w - (x0 - x), 1920 - x0), min(h - (y0 - y), 1080 - y0)
if w <= 0 or h <= 0:
    print(0); sys.exit()
matching = 0
for line in grab(x0, y0, w, h):
    for i in range(0, len(line), 3):
        matching += all(abs(line[i + c] - colour[c]) <= tolerance for c in range(3))
print(100 * matching // (w * h))
' "$1" "$2" "$3" "$4" "$5" "${6:-0}"
}

trial_program_idle() {
  local x y w h
  read -r x y w h < <(trial_window_geometry "$TRIAL_WINDOW")
  [[ -n "$w" ]] || return 1
  [[ $(python3 -c "$trial_screen_python"'
button = grab(*(int(v) for v in sys.argv[1:3]), 21, 21)
print(int(max(max(line) for line in button) > 0.63 * 255))
' $((x + w - 38)) $((y + 179))) == 1 ]]
}

trial_shot() {
  python3 -c "$trial_screen_python"'
import struct, zlib
rows = grab(0, 0, 1920, 1080)
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
with open(sys.argv[1], "wb") as out:
    out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1920, 1080, 8, 2, 0, 0, 0))
              + chunk(b"IDAT", zlib.compress(b"".join(b"\0" + row for row in rows), 6)) + chunk(b"IEND", b""))
' "$1"
}

# --- results ----------------------------------------------------------------------------------
trial_result() {
  printf '%d. %s: %d of %d\n' "${trial_point_number[$TRIAL_POINT]}" "${trial_point_title[$TRIAL_POINT]}" "$1" "$2"
}

trial_repeat() {
  local tries=$1 function=$2 passed=0 try
  for ((try = 1; try <= tries; ++try)); do
    if "$function" "$try"; then
      passed=$((passed + 1))
      trial_log "$TRIAL_POINT try $try: as it should be"
    else
      trial_log "$TRIAL_POINT try $try: FAILED"
    fi
  done
  trial_result "$passed" "$tries"
}
