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
#   trial_program_start_again [ARGS...]  the same with the last program's home (what it saved)
#   trial_new_home                 a fresh home for the next program (TRIAL_HOME), as the above make
#   trial_program_exec [ARGS...]   becomes the program with the current home: run it as a job of its
#                                  own (trial_program_exec ARGS &), and $! is the program
#   trial_program_stop             ends it (and any dialog of it)
#   trial_stop_home_programs       ends every program of the current home, stopped ones too
#   trial_start_idle TRY [ARGS...] a fresh program with ARGS, pointer away, once it takes input
#   trial_hand_over PATH           a second start with PATH, which hands it over and ends (status 0)
#   trial_program_titled TITLE     whether the running program shows a window titled exactly TITLE
#   trial_program_ended TRY WHY SECONDS  waits for its end with status 0, logging what went wrong
#   trial_window NAME              the id of a visible window titled exactly NAME, or nothing
#   trial_window_geometry ID       prints "X Y WIDTH HEIGHT" of the window's inside
#   trial_wait_for SECONDS CMD...  runs CMD every 0.1 s until it succeeds; false at the deadline
#   trial_move X Y, trial_click X Y, trial_key KEY..., trial_type TEXT   real input through xdotool
#   trial_grabbed_move X Y         moves the pointer while another client holds a pointer grab, as
#                                  a screen grabber or the window manager does now and then
#   trial_judge COMMAND ARGS...    a screen judge (scripts/trial-user.sh builds screen-judge, whose
#                                  usage lists them); the tests under a window manager judge alike
#   trial_program_idle             whether the program takes input (the judge "idle": the tool
#                                  strip's first button shows enabled, not while a drawing is made)
#   trial_shot FILE                the whole screen as a PNG picture, to look at
#   trial_action CMD...            runs a point's action, the input whose effect the point judges;
#                                  left out with --without-actions, when every point must fail
#   trial_repeat TRIES FUNCTION    runs FUNCTION (given the try's number) TRIES times and prints
#                                  the point's line; trial_result PASSED TRIES prints it alone
# Variables: TRIAL_ROOT (the worktree), TRIAL_PROGRAM, TRIAL_JUDGE, TRIAL_HOME (the current program's home),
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
    # The number is ours once the server's lock names it: two trials started together may pick one.
    for _ in $(seq 100); do
      [[ -e /tmp/.X11-unix/X$n && "$(tr -d ' ' <"/tmp/.X$n-lock" 2>/dev/null)" == "$trial_display_pid" ]] && break
      kill -0 "$trial_display_pid" 2>/dev/null || break
      sleep 0.05
    done
    kill -0 "$trial_display_pid" 2>/dev/null && [[ "$(tr -d ' ' <"/tmp/.X$n-lock" 2>/dev/null)" == "$trial_display_pid" ]] && break
    kill "$trial_display_pid" 2>/dev/null || true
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
  trial_new_home
  trial_program_start_again "$@"
}

trial_new_home() {
  TRIAL_HOME=$(mktemp -d "$TRIAL_OUT/home.XXXXXX")
  mkdir -p "$TRIAL_HOME/config/Tamsor" "$TRIAL_HOME/config/Halvane/Tamsor" "$TRIAL_HOME/data" \
    "$TRIAL_HOME/runtime" "$TRIAL_HOME/cache"
  chmod 700 "$TRIAL_HOME/runtime"
  cat >"$TRIAL_HOME/config/Tamsor/Tamsor.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="SxInfoWizardControllerShouldOpen_tamsorStartupTips" val="0"/>
</PROPERTIES>
PLIST
  # No question about update checks at a second start.
  echo "CheckForUpdates=0" >"$TRIAL_HOME/config/Halvane/Tamsor/Updater.conf"
}

trial_program_exec() {
  HOME="$TRIAL_HOME" XDG_CONFIG_HOME="$TRIAL_HOME/config" XDG_DATA_HOME="$TRIAL_HOME/data" \
    XDG_CACHE_HOME="$TRIAL_HOME/cache" XDG_RUNTIME_DIR="$TRIAL_HOME/runtime" NO_AT_BRIDGE=1 \
    TAMSOR_WEB_SERVER=127.0.0.1:9 exec "$TRIAL_PROGRAM" "$@" >>"$TRIAL_HOME/program.txt" 2>&1
}

# A second start with the path, as a file manager's double-click: it hands the path to the running
# program and ends; false unless it ends with status 0.
trial_hand_over() {
  trial_program_exec "$1" &
  local start=$! status=0
  wait "$start" || status=$?
  ((status == 0)) || trial_log "$TRIAL_POINT: the second start with $1 ended with status $status"
  return "$status"
}

# Whether the running program shows a window titled exactly $1 (a title, not a pattern to widen).
trial_program_titled() {
  xdotool search --all --onlyvisible --pid "$trial_program_pid" --name "^$1\$" >/dev/null 2>&1
}

# Starts the program again with the last one's home, which holds what it saved.
trial_program_start_again() {
  trial_program_exec "$@" &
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

# Closes the program as a user does, with the manager's Alt+F4 to the focused window (the program
# saves its window state as it ends), and starts it again with its home. $1 and $2, the point and the
# try, name what failed in the log.
trial_program_gone() { ! kill -0 "$trial_program_pid" 2>/dev/null; }

# The program's end within $3 seconds with status 0; false (and logged, with a picture) when it did
# not end, or ended badly. $1 the try, $2 what was to end it.
trial_program_ended() {
  local try=$1 why=$2 status=0
  if ! trial_wait_for "$3" trial_program_gone; then
    trial_log "$TRIAL_POINT try $try: $why did not end the program"
    trial_shot "$TRIAL_OUT/$TRIAL_POINT-$try-running.png"
    return 1
  fi
  wait "$trial_program_pid" 2>/dev/null || status=$?
  trial_program_pid="" TRIAL_WINDOW=""
  if ((status != 0)); then
    trial_log "$TRIAL_POINT try $try: the program ended with status $status (see $TRIAL_HOME/program.txt)"
    return 1
  fi
}

trial_close_and_start_again() {
  local point=$1 try=$2
  trial_key alt+F4
  if ! trial_wait_for 60 trial_program_gone; then
    trial_log "$point try $try: Alt+F4 did not end the program"
    trial_shot "$TRIAL_OUT/$point-$try-close.png"
    return 1
  fi
  wait "$trial_program_pid" 2>/dev/null || true
  trial_program_start_again
}

trial_program_stop() {
  [[ -n "$trial_program_pid" ]] || return 0
  kill "$trial_program_pid" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$trial_program_pid" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$trial_program_pid" 2>/dev/null || true
  wait "$trial_program_pid" 2>/dev/null || true
  trial_program_pid="" TRIAL_WINDOW=""
}

# A fresh program with ARGS, the pointer out of its way, once it takes input; TRY names the try in
# the log when it never does.
trial_start_idle() {
  local try=$1
  shift
  trial_program_stop
  trial_program_start "$@" || return 1
  trial_move 5 5
  if ! trial_wait_for 300 trial_program_idle; then
    trial_log "$TRIAL_POINT try $try: the program never took input"
    return 1
  fi
}

# Every program of the trial's home (later starts, copies a program started for a photo), stopped
# ones let go on first so that they can end.
trial_stop_home_programs() {
  local pid
  [[ -z "$trial_program_pid" ]] || kill -CONT "$trial_program_pid" 2>/dev/null || true
  trial_program_stop
  for pid in $(grep -l -s -z "^HOME=$TRIAL_HOME\$" /proc/[0-9]*/environ | cut -d/ -f3); do
    kill -CONT "$pid" 2>/dev/null || true
    kill "$pid" 2>/dev/null || true
  done
  sleep 0.5
  for pid in $(grep -l -s -z "^HOME=$TRIAL_HOME\$" /proc/[0-9]*/environ | cut -d/ -f3); do
    kill -9 "$pid" 2>/dev/null || true
  done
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

# Sizes the window's inside to $1 x $2 and moves its frame so that the inside lies at ($3, $4).
trial_place_window() {
  local width=$1 height=$2 x=$3 y=$4 left top
  xdotool windowsize "$TRIAL_WINDOW" "$width" "$height"
  trial_wait_for 30 eval '[[ "$(trial_window_geometry "$TRIAL_WINDOW" | cut -d" " -f3-)" == "$width $height" ]]' ||
    return 1
  # xdotool moves the frame's corner: the inside lies below and right of it by the frame.
  read -r left top < <(xprop -id "$TRIAL_WINDOW" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g' | awk '{print $1, $3}')
  xdotool windowmove "$TRIAL_WINDOW" $((x - left)) $((y - top))
}

# True when the window's inside stays at $1 ("x y width height"): the manager's answer, then a look
# $2 seconds later, the window as it came. trial_window_now holds where it was.
trial_window_stays_at() {
  local geometry=$1
  trial_wait_for 10 eval '[[ "$(trial_window_geometry "$TRIAL_WINDOW")" == "$geometry" ]]' || true
  sleep "$2"
  trial_window_now=$(trial_window_geometry "$TRIAL_WINDOW")
  [[ "$trial_window_now" == "$geometry" ]]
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

# The screen judges (tests/screen/ScreenJudges.h), the same the tests under a window manager use:
# screen-judge COMMAND ... (its usage lists them); WINDOW arguments are X window ids.
trial_judge() { "$TRIAL_JUDGE" "$@"; }

trial_program_idle() { trial_judge idle "$TRIAL_WINDOW"; }

trial_shot() { trial_judge shot "$1"; }

# Runs a point's action (the input that should change what the screen shows), or leaves it out when
# the trial was asked to (--without-actions): every point must then fail.
trial_action() {
  if [[ -n "${TRIAL_WITHOUT_ACTIONS:-}" ]]; then
    trial_log "$TRIAL_POINT: left out: $*"
    return 0
  fi
  "$@"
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
