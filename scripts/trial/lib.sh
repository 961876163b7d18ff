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
#   trial_program_exec_apart NAME [ARGS...]  the same with a runtime folder of its own: another
#                                  session on the home, which hands nothing over to its programs
#   trial_program_stop             ends it (and any dialog of it)
#   trial_stop_home_programs       ends every program of the current home, stopped ones too
#   trial_start_idle TRY [ARGS...] a fresh program with ARGS, pointer away, once it takes input
#   trial_keep_window_state STATE  the current home's settings with the window's saved state STATE
#   trial_start_settled LABEL [ARGS...]  the program again with ARGS once it takes input; false
#                                  when it crashed (its box shows) or never took input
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
#   trial_step_shim                makes (once) TRIAL_STEP_SHIM, a library to preload that stops or
#                                  kills a program at a chosen system call on its process folders,
#                                  or refuses flock (see its section)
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

# As trial_program_exec, with a runtime folder of its own ("runtime-NAME" in the home, $1), so
# that it hands nothing over to the home's other programs nor takes their starts, and its output
# in "program-NAME.txt": another session on the same settings folder.
trial_program_exec_apart() {
  local name=$1
  shift
  mkdir -p "$TRIAL_HOME/runtime-$name"
  chmod 700 "$TRIAL_HOME/runtime-$name"
  HOME="$TRIAL_HOME" XDG_CONFIG_HOME="$TRIAL_HOME/config" XDG_DATA_HOME="$TRIAL_HOME/data" \
    XDG_CACHE_HOME="$TRIAL_HOME/cache" XDG_RUNTIME_DIR="$TRIAL_HOME/runtime-$name" NO_AT_BRIDGE=1 \
    TAMSOR_WEB_SERVER=127.0.0.1:9 exec "$TRIAL_PROGRAM" "$@" >>"$TRIAL_HOME/program-$name.txt" 2>&1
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

# The current home's settings as a first start leaves them (no start-up tips), with the main
# window's saved state $1.
trial_keep_window_state() {
  cat >"$TRIAL_HOME/config/Tamsor/Tamsor.plist" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="SxInfoWizardControllerShouldOpen_tamsorStartupTips" val="0"/>
  <VALUE name="windowSavedState" val="$1"/>
</PROPERTIES>
PLIST
}

trial_crash_box_or_idle() { [[ -n "$(trial_window Exception)" ]] || trial_program_idle; }

# The program started again with ARGS (trial_program_start_again), once it takes input or shows
# its crash box; false, with the reason logged as LABEL's and a screenshot, when it shows no
# window, crashed (the box is closed) or ended or never took input.
trial_start_settled() {
  local label=$1 box
  shift
  if ! trial_program_start_again "$@"; then
    trial_log "$label: no window"
    trial_shot "$TRIAL_OUT/$label-start.png"
    return 1
  fi
  trial_wait_for 180 trial_crash_box_or_idle || true
  box=$(trial_window Exception)
  if [[ -n "$box" ]]; then
    trial_log "$label: the crash box shows"
    trial_shot "$TRIAL_OUT/$label-crash.png"
    # The box's process outlives the program it speaks for.
    kill "$(xdotool getwindowpid "$box")" 2>/dev/null || true
    trial_program_stop
    return 1
  fi
  if ! kill -0 "$trial_program_pid" 2>/dev/null || ! trial_program_idle; then
    trial_log "$label: the program ended or never took input (see $TRIAL_HOME/program.txt)"
    trial_shot "$TRIAL_OUT/$label-idle.png"
    return 1
  fi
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

# --- the process folders' system calls ----------------------------------------------------------
# A small preloaded library made here (trial tooling, not part of the program), in TRIAL_STEP_SHIM
# once trial_step_shim made it. With TRIAL_PROCESSES the program's Processes folder, it names each
# call the process makes on the folders there "PHASE:ACTION": PHASE is start, then sweep from the
# open of sweep.lock to its close, then claim, then run once a half-made folder was renamed into
# place; ACTION is one of open-sweep-lock flock-sweep-lock close-sweep-lock mkdir open-folder
# make-lock open-lock flock write-record cut-record rename aside rename-file open-file unlink
# unlink-lock close-lock rmdir (a link fallback adds "-link" to the three renames). Each is logged
# to TRIAL_STEP_LOG ("PID NAME PATH RESULT", PATH below Processes). The TRIAL_STOP_NTH'th (1) call
# named TRIAL_STOP_AT stops the process (SIGSTOP; TRIAL_STOP_HOW=kill: SIGKILL) after it
# (TRIAL_STOP_WHEN=before: before it); TRIAL_STOP_NOTE gets "NAME PATH" as that call begins.
# TRIAL_NO_FLOCK refuses every flock of the process with ENOLCK, as a network home without a lock
# service does.
TRIAL_STEP_SHIM=""
trial_step_shim() {
  [[ -n "$TRIAL_STEP_SHIM" ]] && return 0
  cat >"$TRIAL_OUT/steps.c" <<'C'
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

enum Kind { NONE, PARENT, FOLDER, LOCK, SWEEP_LOCK, OTHER };
enum { MAX_FDS = 4096, PATH_BYTES = 200 };

static pthread_mutex_t guard = PTHREAD_MUTEX_INITIALIZER;
static char root[4096];
static size_t rootLength;
static int noFlock, stopNth = 1, stopAfter = 1, stopKill, stopSeen, logFile = -1;
static const char *stopAt, *stopNote, *phase = "start";
/* What each descriptor opened below the folders is, and its path there. */
static unsigned char kinds[MAX_FDS];
static char paths[MAX_FDS][PATH_BYTES];

static int (*realOpen)(const char*, int, ...);
static int (*realOpen64)(const char*, int, ...);
static int (*realOpenat)(int, const char*, int, ...);
static int (*realClose)(int);
static int (*realFlock)(int, int);
static ssize_t (*realPwrite)(int, const void*, size_t, off_t);
static ssize_t (*realPwrite64)(int, const void*, size_t, off_t);
static int (*realFtruncate)(int, off_t);
static int (*realMkdir)(const char*, mode_t);
static int (*realMkdirat)(int, const char*, mode_t);
static int (*realRename)(const char*, const char*);
static int (*realRenameat)(int, const char*, int, const char*);
static int (*realRenameat2)(int, const char*, int, const char*, unsigned);
static int (*realLinkat)(int, const char*, int, const char*, int);
static int (*realUnlink)(const char*);
static int (*realUnlinkat)(int, const char*, int);
static int (*realRmdir)(const char*);
static int (*realRemove)(const char*);

__attribute__((constructor)) static void setUp(void)
{
    realOpen = dlsym(RTLD_NEXT, "open");
    realOpen64 = dlsym(RTLD_NEXT, "open64");
    realOpenat = dlsym(RTLD_NEXT, "openat");
    realClose = dlsym(RTLD_NEXT, "close");
    realFlock = dlsym(RTLD_NEXT, "flock");
    realPwrite = dlsym(RTLD_NEXT, "pwrite");
    realPwrite64 = dlsym(RTLD_NEXT, "pwrite64");
    realFtruncate = dlsym(RTLD_NEXT, "ftruncate");
    realMkdir = dlsym(RTLD_NEXT, "mkdir");
    realMkdirat = dlsym(RTLD_NEXT, "mkdirat");
    realRename = dlsym(RTLD_NEXT, "rename");
    realRenameat = dlsym(RTLD_NEXT, "renameat");
    realRenameat2 = dlsym(RTLD_NEXT, "renameat2");
    realLinkat = dlsym(RTLD_NEXT, "linkat");
    realUnlink = dlsym(RTLD_NEXT, "unlink");
    realUnlinkat = dlsym(RTLD_NEXT, "unlinkat");
    realRmdir = dlsym(RTLD_NEXT, "rmdir");
    realRemove = dlsym(RTLD_NEXT, "remove");
    noFlock = getenv("TRIAL_NO_FLOCK") != NULL;
    const char* processes = getenv("TRIAL_PROCESSES");
    if (processes == NULL || processes[0] != '/' || strlen(processes) >= sizeof root)
        return;
    strcpy(root, processes);
    rootLength = strlen(root);
    while (rootLength > 1 && root[rootLength - 1] == '/')
        root[--rootLength] = '\0';
    stopAt = getenv("TRIAL_STOP_AT");
    stopNote = getenv("TRIAL_STOP_NOTE");
    if (getenv("TRIAL_STOP_NTH") != NULL)
        stopNth = atoi(getenv("TRIAL_STOP_NTH"));
    stopAfter = getenv("TRIAL_STOP_WHEN") == NULL || strcmp(getenv("TRIAL_STOP_WHEN"), "before") != 0;
    stopKill = getenv("TRIAL_STOP_HOW") != NULL && strcmp(getenv("TRIAL_STOP_HOW"), "kill") == 0;
    if (getenv("TRIAL_STEP_LOG") != NULL)
        logFile = realOpen(getenv("TRIAL_STEP_LOG"), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

/* PATH at FOLDER as a path below the folders in OUT ("" for Processes itself); 0 when it lies
   elsewhere. Under the guard. */
static int below(int folder, const char* path, char* out)
{
    if (rootLength == 0 || path == NULL)
        return 0;
    if (path[0] == '/')
    {
        if (strncmp(path, root, rootLength) != 0 || (path[rootLength] != '/' && path[rootLength] != '\0'))
            return 0;
        const char* rest = path + rootLength;
        while (*rest == '/')
            ++rest;
        snprintf(out, PATH_BYTES, "%s", rest);
        return 1;
    }
    if (folder < 0 || folder >= MAX_FDS || (kinds[folder] != PARENT && kinds[folder] != FOLDER))
        return 0;
    snprintf(out, PATH_BYTES, "%s%s%s", paths[folder], paths[folder][0] != '\0' ? "/" : "", path);
    return 1;
}

static int ours(int folder, const char* path, char* out)
{
    if (rootLength == 0)
        return 0;
    pthread_mutex_lock(&guard);
    const int found = below(folder, path, out);
    pthread_mutex_unlock(&guard);
    return found;
}

static const char* baseOf(const char* path)
{
    const char* slash = strrchr(path, '/');
    return slash != NULL ? slash + 1 : path;
}

static int halfMade(const char* path) { return strncmp(baseOf(path), ".new-", 5) == 0; }

struct Call
{
    char name[64];
    char path[2 * PATH_BYTES];
    int chosen;
};

/* A call named ACTION in the phase now, on PATH: counted, and when it is the chosen one, noted
   before it is made (so that a call seen made without a note was not chosen), and the process
   stops or ends here when its moment is before it. */
static void begin(struct Call* call, const char* action, const char* path)
{
    pthread_mutex_lock(&guard);
    snprintf(call->name, sizeof call->name, "%s:%s", phase, action);
    snprintf(call->path, sizeof call->path, "%s", path[0] != '\0' ? path : ".");
    call->chosen = stopAt != NULL && strcmp(stopAt, call->name) == 0 && ++stopSeen == stopNth;
    pthread_mutex_unlock(&guard);
    if (call->chosen && stopNote != NULL)
    {
        const int file = realOpen(stopNote, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (file >= 0)
        {
            dprintf(file, "%s %s\n", call->name, call->path);
            realClose(file);
        }
    }
    if (call->chosen && !stopAfter)
        raise(stopKill ? SIGKILL : SIGSTOP);
}

static void end(const struct Call* call, long result)
{
    const int error = errno;
    if (logFile >= 0)
        dprintf(logFile, "%ld %s %s %ld%s%s\n", (long)getpid(), call->name, call->path, result, result < 0 ? " " : "",
                result < 0 ? strerror(error) : "");
    if (call->chosen && stopAfter)
        raise(stopKill ? SIGKILL : SIGSTOP);
    errno = error;
}

static int opened(int folder, const char* path, int flags, mode_t mode, int (*real)(const char*, int, ...))
{
    char at[PATH_BYTES];
    if (!ours(folder, path, at))
        return real != NULL ? real(path, flags, mode) : realOpenat(folder, path, flags, mode);
    int kind = OTHER;
    const char* action = NULL;
    if (at[0] == '\0')
        kind = PARENT;
    else if (strcmp(at, "sweep.lock") == 0)
    {
        kind = SWEEP_LOCK;
        action = "open-sweep-lock";
        pthread_mutex_lock(&guard);
        phase = "sweep";
        pthread_mutex_unlock(&guard);
    }
    else if (strcmp(baseOf(at), "owner.lock") == 0)
    {
        kind = LOCK;
        action = (flags & O_CREAT) ? "make-lock" : "open-lock";
    }
    else if (strchr(at, '/') == NULL && (flags & O_DIRECTORY))
    {
        kind = FOLDER;
        action = "open-folder";
    }
    else if (flags & (O_WRONLY | O_RDWR | O_CREAT))
        action = "open-file";
    struct Call call;
    if (action != NULL)
        begin(&call, action, at);
    const int descriptor = real != NULL ? real(path, flags, mode) : realOpenat(folder, path, flags, mode);
    if (descriptor >= 0 && descriptor < MAX_FDS)
    {
        pthread_mutex_lock(&guard);
        kinds[descriptor] = (unsigned char)kind;
        snprintf(paths[descriptor], PATH_BYTES, "%s", at);
        pthread_mutex_unlock(&guard);
    }
    if (action != NULL)
        end(&call, descriptor);
    return descriptor;
}

#define MODE(flags) \
    mode_t mode = 0; \
    if ((flags) & (O_CREAT | __O_TMPFILE)) \
    { \
        va_list list; \
        va_start(list, flags); \
        mode = (mode_t)va_arg(list, int); \
        va_end(list); \
    }

int open(const char* path, int flags, ...)
{
    MODE(flags)
    return opened(AT_FDCWD, path, flags, mode, realOpen);
}

int open64(const char* path, int flags, ...)
{
    MODE(flags)
    return opened(AT_FDCWD, path, flags, mode, realOpen64);
}

int openat(int folder, const char* path, int flags, ...)
{
    MODE(flags)
    return opened(folder, path, flags, mode, NULL);
}

/* The kind of a descriptor, its path in PATH. */
static int kindOf(int descriptor, char* path)
{
    if (rootLength == 0 || descriptor < 0 || descriptor >= MAX_FDS)
        return NONE;
    pthread_mutex_lock(&guard);
    const int kind = kinds[descriptor];
    snprintf(path, PATH_BYTES, "%s", paths[descriptor]);
    pthread_mutex_unlock(&guard);
    return kind;
}

int close(int descriptor)
{
    char path[PATH_BYTES];
    const int kind = kindOf(descriptor, path);
    if (kind == NONE)
        return realClose(descriptor);
    struct Call call;
    const int counted = kind == LOCK || kind == SWEEP_LOCK;
    if (counted)
        begin(&call, kind == LOCK ? "close-lock" : "close-sweep-lock", path);
    pthread_mutex_lock(&guard);
    kinds[descriptor] = NONE;
    if (kind == SWEEP_LOCK)
        phase = "claim";
    pthread_mutex_unlock(&guard);
    const int result = realClose(descriptor);
    if (counted)
        end(&call, result);
    return result;
}

int flock(int descriptor, int operation)
{
    char path[PATH_BYTES];
    const int kind = kindOf(descriptor, path);
    const int counted = kind == LOCK || kind == SWEEP_LOCK;
    struct Call call;
    if (counted)
        begin(&call, kind == LOCK ? "flock" : "flock-sweep-lock", path);
    int result = -1;
    if (noFlock)
        errno = ENOLCK;
    else
        result = realFlock(descriptor, operation);
    if (counted)
        end(&call, result);
    return result;
}

static ssize_t written(int descriptor, const void* bytes, size_t size, off_t offset,
                       ssize_t (*real)(int, const void*, size_t, off_t))
{
    char path[PATH_BYTES];
    if (kindOf(descriptor, path) != LOCK)
        return real(descriptor, bytes, size, offset);
    struct Call call;
    begin(&call, "write-record", path);
    const ssize_t result = real(descriptor, bytes, size, offset);
    end(&call, result);
    return result;
}

ssize_t pwrite(int descriptor, const void* bytes, size_t size, off_t offset)
{
    return written(descriptor, bytes, size, offset, realPwrite);
}

ssize_t pwrite64(int descriptor, const void* bytes, size_t size, off_t offset)
{
    return written(descriptor, bytes, size, offset, realPwrite64);
}

int ftruncate(int descriptor, off_t length)
{
    char path[PATH_BYTES];
    if (kindOf(descriptor, path) != LOCK)
        return realFtruncate(descriptor, length);
    struct Call call;
    begin(&call, "cut-record", path);
    const int result = realFtruncate(descriptor, length);
    end(&call, result);
    return result;
}

/* A call on one path below the folders (Processes itself left out): begun when it is one. */
static int onPath(int folder, const char* path, const char* action, struct Call* call)
{
    char at[PATH_BYTES];
    if (!ours(folder, path, at) || at[0] == '\0')
        return 0;
    begin(call, action, at);
    return 1;
}

/* What deleting PATH at FOLDER is: a folder's, the lock file's or another file's. */
static const char* removal(int folder, const char* path, int asFolder)
{
    struct stat status;
    if (asFolder || (fstatat(folder, path, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode)))
        return "rmdir";
    return strcmp(baseOf(path), "owner.lock") == 0 ? "unlink-lock" : "unlink";
}

#define ON_PATH(folder, path, action, call) \
    struct Call call; \
    const int counted = onPath(folder, path, action, &call)

int mkdir(const char* path, mode_t mode)
{
    ON_PATH(AT_FDCWD, path, "mkdir", call);
    const int result = realMkdir(path, mode);
    if (counted)
        end(&call, result);
    return result;
}

int mkdirat(int folder, const char* path, mode_t mode)
{
    ON_PATH(folder, path, "mkdir", call);
    const int result = realMkdirat(folder, path, mode);
    if (counted)
        end(&call, result);
    return result;
}

int unlinkat(int folder, const char* path, int flags)
{
    ON_PATH(folder, path, removal(folder, path, flags & AT_REMOVEDIR), call);
    const int result = realUnlinkat(folder, path, flags);
    if (counted)
        end(&call, result);
    return result;
}

int unlink(const char* path)
{
    ON_PATH(AT_FDCWD, path, removal(AT_FDCWD, path, 0), call);
    const int result = realUnlink(path);
    if (counted)
        end(&call, result);
    return result;
}

int rmdir(const char* path)
{
    ON_PATH(AT_FDCWD, path, "rmdir", call);
    const int result = realRmdir(path);
    if (counted)
        end(&call, result);
    return result;
}

int remove(const char* path)
{
    ON_PATH(AT_FDCWD, path, removal(AT_FDCWD, path, 0), call);
    const int result = realRemove(path);
    if (counted)
        end(&call, result);
    return result;
}

struct Move
{
    int fromFolder, toFolder, flags, how;
    const char *from, *to;
};

static int move(const struct Move* m)
{
    switch (m->how)
    {
    case 0: return realRename(m->from, m->to);
    case 1: return realRenameat(m->fromFolder, m->from, m->toFolder, m->to);
    case 2: return realRenameat2(m->fromFolder, m->from, m->toFolder, m->to, (unsigned)m->flags);
    default: return realLinkat(m->fromFolder, m->from, m->toFolder, m->to, m->flags);
    }
}

/* "aside" onto a half-made name (a sweep's), "rename" of a half-made folder into place (a claim's,
   which ends its phase), else "rename-file". */
static int moved(const struct Move* m)
{
    char from[PATH_BYTES], to[PATH_BYTES];
    const int fromOurs = ours(m->fromFolder, m->from, from);
    const int toOurs = ours(m->toFolder, m->to, to);
    if (!fromOurs && !toOurs)
        return move(m);
    const int claiming = fromOurs && toOurs && halfMade(from) && !halfMade(to);
    char action[32], both[2 * PATH_BYTES];
    snprintf(action, sizeof action, "%s%s", toOurs && halfMade(to) ? "aside" : claiming ? "rename" : "rename-file",
             m->how == 3 ? "-link" : "");
    snprintf(both, sizeof both, "%s>%s", fromOurs ? from : m->from, toOurs ? to : m->to);
    struct Call call;
    begin(&call, action, both);
    const int result = move(m);
    if (result == 0 && claiming)
    {
        pthread_mutex_lock(&guard);
        if (strcmp(phase, "claim") == 0)
            phase = "run";
        pthread_mutex_unlock(&guard);
    }
    end(&call, result);
    return result;
}

int rename(const char* from, const char* to)
{
    const struct Move m = {AT_FDCWD, AT_FDCWD, 0, 0, from, to};
    return moved(&m);
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to)
{
    const struct Move m = {fromFolder, toFolder, 0, 1, from, to};
    return moved(&m);
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags)
{
    const struct Move m = {fromFolder, toFolder, (int)flags, 2, from, to};
    return moved(&m);
}

int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags)
{
    const struct Move m = {fromFolder, toFolder, flags, 3, from, to};
    return moved(&m);
}
C
  cc -shared -fPIC -O2 -Wall -o "$TRIAL_OUT/steps.so" "$TRIAL_OUT/steps.c" -ldl -lpthread || return 1
  TRIAL_STEP_SHIM="$TRIAL_OUT/steps.so"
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
