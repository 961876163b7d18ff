# Two first starts on a fresh home at the same moment (two drawing runs from a shell, "-r
# PHOTO,OUT" each): both copy the factory presets, and the one that comes second to the preset
# folder finds it made by the other between its look and its make. Both runs must end with status
# 0, each with its drawing, tell nothing about the factory presets, and leave the preset folders
# as a start alone leaves them (every file whole, no marker of an unfinished copy). The moment is
# held open by a small preloaded library made here (trial tooling, not part of the program): the
# first run's make of the preset folder notes that it was reached, then waits until the second run
# has made that folder (at most 20 s).
trial_register 37 presets-two-first-starts "two first starts at once copy the factory presets whole and tell no problem"

presets_two_photo="$TRIAL_ROOT/samples/citrus.jpg"
presets_two_shim=""
presets_two_reference=""

presets_two_make_shim() {
  [[ -n "$presets_two_shim" ]] && return 0
  if ! /usr/bin/convert -version 2>/dev/null | grep -q ImageMagick; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends imagemagick >&2 || return 1
  fi
  cat >"$TRIAL_OUT/held-folder.c" <<'C'
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* The process's first make of a folder named $TRIAL_HOLD_NAME creates $TRIAL_HOLD_DIR/held, then
   waits (at most 20 s) until a folder stands at that path. */
static int held;

int mkdir(const char* path, mode_t mode)
{
    const char* name = getenv("TRIAL_HOLD_NAME");
    const char* dir = getenv("TRIAL_HOLD_DIR");
    const char* slash = path != NULL ? strrchr(path, '/') : NULL;
    if (!held && name != NULL && dir != NULL && path != NULL && strcmp(slash != NULL ? slash + 1 : path, name) == 0)
    {
        held = 1;
        char note[4096];
        snprintf(note, sizeof note, "%s/held", dir);
        const int file = open(note, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (file >= 0)
            close(file);
        struct stat status;
        for (int i = 0; i < 2000 && !(stat(path, &status) == 0 && S_ISDIR(status.st_mode)); ++i)
            usleep(10000);
    }
    return ((int (*)(const char*, mode_t))dlsym(RTLD_NEXT, "mkdir"))(path, mode);
}
C
  cc -shared -fPIC -O2 -o "$TRIAL_OUT/held-folder.so" "$TRIAL_OUT/held-folder.c" -ldl || return 1
  presets_two_shim="$TRIAL_OUT/held-folder.so"
}

# Every entry below the preset folder of the current home, hidden ones included: files by their SHA1.
presets_two_listing() {
  (cd "$TRIAL_HOME/config/Tamsor/EffectPresets" 2>/dev/null && {
    find . -mindepth 1 ! -type f -printf '%y %p\n'
    find . -type f -print0 | xargs -0 -r sha1sum
  } | LC_ALL=C sort)
}

presets_two_ended() { ! kill -0 "$1" 2>/dev/null; }

# A home with nothing of the program in it: no settings, no preset folder.
presets_two_fresh_home() {
  trial_new_home
  rm -rf "$TRIAL_HOME/config/Tamsor"
}

# What one start alone leaves, to compare the tries with.
presets_two_make_reference() {
  [[ -n "$presets_two_reference" ]] && return 0
  local status=0
  presets_two_fresh_home
  (trial_program_exec -r "$presets_two_photo,$TRIAL_HOME/alone.png") || status=$?
  presets_two_reference=$(presets_two_listing)
  if ((status != 0)) || ! grep -q 'Chalk 01.pre' <<<"$presets_two_reference"; then
    trial_log "presets-two-first-starts: a start alone did not copy the presets (status $status, see $TRIAL_HOME/program.txt)"
    presets_two_reference=""
    return 1
  fi
}

presets_two_second() {
  trial_program_exec -r "$presets_two_photo,$TRIAL_HOME/second.png" &
  presets_two_second_pid=$!
}

presets_two_try() {
  local try=$1 hold first status_first=0 status_second=0 listing wanted size name
  presets_two_fresh_home
  hold="$TRIAL_HOME/hold"
  mkdir -p "$hold"
  presets_two_second_pid=""

  TRIAL_HOLD_NAME=EffectPresets TRIAL_HOLD_DIR="$hold" LD_PRELOAD="$presets_two_shim" \
    trial_program_exec -r "$presets_two_photo,$TRIAL_HOME/first.png" &
  first=$!
  if ! trial_wait_for 120 eval '[[ -e "$hold/held" ]] || presets_two_ended $first'; then
    trial_log "presets-two-first-starts try $try: the first run never came to its preset folder"
  fi
  # The second starts while the first holds the make of a folder it found missing.
  [[ -e "$hold/held" ]] && trial_action presets_two_second
  if [[ -n "$presets_two_second_pid" ]]; then
    trial_wait_for 120 presets_two_ended "$presets_two_second_pid" || kill -9 "$presets_two_second_pid" 2>/dev/null || true
    wait "$presets_two_second_pid" || status_second=$?
  fi
  trial_wait_for 120 presets_two_ended "$first" || kill -9 "$first" 2>/dev/null || true
  wait "$first" || status_first=$?

  if ((status_first != 0 || status_second != 0)); then
    trial_log "presets-two-first-starts try $try: status $status_first and $status_second (see $TRIAL_HOME/program.txt)"
    return 1
  fi
  if grep -Eqi 'factory preset|preset folder' "$TRIAL_HOME/program.txt"; then
    trial_log "presets-two-first-starts try $try: told: $(grep -Ei 'factory preset|preset folder' "$TRIAL_HOME/program.txt" | head -c 400)"
    return 1
  fi
  listing=$(presets_two_listing)
  if [[ "$listing" != "$presets_two_reference" ]]; then
    trial_log "presets-two-first-starts try $try: the preset folders differ from a start alone's:"
    diff <(echo "$presets_two_reference") <(echo "$listing") | head -n 8 >&2 || true
    return 1
  fi
  wanted=$(/usr/bin/identify -format '%w %h' "$presets_two_photo")
  for name in first.png second.png; do
    size=$(/usr/bin/convert -regard-warnings "$TRIAL_HOME/$name" ppm:- 2>/dev/null | /usr/bin/identify -format '%w %h' - 2>/dev/null)
    if [[ "$size" != "$wanted" ]]; then
      trial_log "presets-two-first-starts try $try: $name is not a whole drawing of $wanted (decoded: '$size')"
      return 1
    fi
  done
  rm -rf "$TRIAL_HOME"
}

trial_point_presets-two-first-starts() {
  if ! presets_two_make_shim || ! presets_two_make_reference; then
    trial_log "presets-two-first-starts: the held make or the start alone could not be made"
    trial_result 0 "$1"
    return
  fi
  trial_repeat "$1" presets_two_try
}
