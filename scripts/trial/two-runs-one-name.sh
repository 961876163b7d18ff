# Two drawing runs started from a shell side by side to the same output name ("-r PHOTO,out.png"
# twice, one home), the first one's rename held as on a disk that is slow for it alone: both find
# the name free, and the second's drawing is there before the first one's rename. Both runs must end
# with status 0 and leave two whole drawings of the photo's size (out.png and "out (1).png"), the
# other files of the folder as they were and no temporary file. The hold is a small preloaded
# library made here (trial tooling, not part of the program): the first run's first rename onto
# out.png notes that it was reached, then waits until the second run has ended.
trial_register 26 two-runs-one-name "two drawing runs to one name at once leave two whole drawings"

two_runs_photo="$TRIAL_ROOT/samples/citrus.jpg"
two_runs_shim=""

two_runs_make_shim() {
  [[ -n "$two_runs_shim" ]] && return 0
  if ! /usr/bin/convert -version 2>/dev/null | grep -q ImageMagick; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends imagemagick >&2 || return 1
  fi
  cat >"$TRIAL_OUT/slow-rename.c" <<'C'
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* The process's first rename onto a file named $TRIAL_HOLD_NAME creates $TRIAL_HOLD_DIR/held,
   then waits (at most a minute) until $TRIAL_HOLD_DIR/go exists. */
static int held;

static void hold(const char* to)
{
    const char* name = getenv("TRIAL_HOLD_NAME");
    const char* dir = getenv("TRIAL_HOLD_DIR");
    if (held || name == NULL || dir == NULL || to == NULL)
        return;
    const char* slash = strrchr(to, '/');
    if (strcmp(slash != NULL ? slash + 1 : to, name) != 0)
        return;
    held = 1;
    char path[4096];
    snprintf(path, sizeof path, "%s/held", dir);
    const int file = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file >= 0)
        close(file);
    snprintf(path, sizeof path, "%s/go", dir);
    for (int i = 0; i < 6000 && access(path, F_OK) != 0; ++i)
        usleep(10000);
}

int rename(const char* from, const char* to)
{
    hold(to);
    return ((int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename"))(from, to);
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to)
{
    hold(to);
    return ((int (*)(int, const char*, int, const char*))dlsym(RTLD_NEXT, "renameat"))(fromFolder, from, toFolder, to);
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags)
{
    hold(to);
    return ((int (*)(int, const char*, int, const char*, unsigned))dlsym(RTLD_NEXT, "renameat2"))(
        fromFolder, from, toFolder, to, flags);
}
C
  cc -shared -fPIC -O2 -o "$TRIAL_OUT/slow-rename.so" "$TRIAL_OUT/slow-rename.c" -ldl || return 1
  two_runs_shim="$TRIAL_OUT/slow-rename.so"
}

two_runs_ended() { ! kill -0 "$1" 2>/dev/null; }

# "WIDTH HEIGHT" of a picture that decodes whole, or nothing.
two_runs_size() {
  /usr/bin/convert -regard-warnings "$1" ppm:- 2>/dev/null | /usr/bin/identify -format '%w %h' - 2>/dev/null
}

two_runs_second() {
  trial_program_exec -r "$two_runs_photo,$1/out.png" &
  two_runs_second_pid=$!
}

two_runs_try() {
  local try=$1 folder hold first status_first=0 status_second=0 size wanted name listing
  trial_new_home
  folder="$TRIAL_OUT/two-runs-$try"
  hold="$TRIAL_OUT/two-runs-$try-hold"
  rm -rf "$folder" "$hold"
  mkdir -p "$folder" "$hold"
  # A file the runs must leave alone: the name the next free one after "out (1).png" would take.
  cp "$two_runs_photo" "$folder/out (2).png"
  two_runs_second_pid=""

  TRIAL_HOLD_NAME=out.png TRIAL_HOLD_DIR="$hold" LD_PRELOAD="$two_runs_shim" \
    trial_program_exec -r "$two_runs_photo,$folder/out.png" &
  first=$!
  if ! trial_wait_for 120 eval '[[ -e "$hold/held" ]] || two_runs_ended $first'; then
    trial_log "two-runs-one-name try $try: the first run never came to its rename"
  fi
  # The second run starts while the first holds its rename: both find out.png free.
  [[ -e "$hold/held" ]] && trial_action two_runs_second "$folder"
  if [[ -n "$two_runs_second_pid" ]]; then
    trial_wait_for 120 two_runs_ended "$two_runs_second_pid" || kill -9 "$two_runs_second_pid" 2>/dev/null || true
    wait "$two_runs_second_pid" || status_second=$?
  fi
  touch "$hold/go"
  trial_wait_for 120 two_runs_ended "$first" || kill -9 "$first" 2>/dev/null || true
  wait "$first" || status_first=$?

  listing=$(LC_ALL=C ls -A "$folder" | tr '\n' '|')
  if ((status_first != 0 || status_second != 0)); then
    trial_log "two-runs-one-name try $try: status $status_first and $status_second (see $TRIAL_HOME/program.txt)"
    return 1
  fi
  if [[ "$listing" != "out (1).png|out (2).png|out.png|" ]]; then
    trial_log "two-runs-one-name try $try: the folder holds $listing, not two drawings and the other file"
    return 1
  fi
  if ! cmp -s "$two_runs_photo" "$folder/out (2).png"; then
    trial_log "two-runs-one-name try $try: the other file was replaced"
    return 1
  fi
  wanted=$(/usr/bin/identify -format '%w %h' "$two_runs_photo")
  for name in out.png "out (1).png"; do
    size=$(two_runs_size "$folder/$name")
    if [[ "$size" != "$wanted" ]]; then
      trial_log "two-runs-one-name try $try: $name is not a whole drawing of $wanted (decoded: '$size')"
      return 1
    fi
  done
  rm -rf "$folder"
}

trial_point_two-runs-one-name() {
  if ! two_runs_make_shim; then
    trial_log "two-runs-one-name: the held rename could not be made"
    trial_result 0 "$1"
    return
  fi
  trial_repeat "$1" two_runs_try
}
