# The start's sweep of the process folders beside the user's own files: once with
# "<config>/Tamsor/Processes" a link to a scratch folder of the user's (files in subfolders, at the
# top, and a folder named as the program names its own, without its lock file), once with a real
# Processes folder holding a folder of the user's. A start with a photo, killed once its copy is
# written, then a second start with the photo: no file of the user's may be lost or changed at either
# start, and the second start must sweep the killed run's folder. Then, after a killed run, a start
# that cannot finish its sweep (sweep_own_hard_start) and two ordinary starts that must.
trial_register 42 sweep-own-files "a start's sweep keeps the user's files in and behind Processes and sweeps a killed run's folder"

sweep_own_photo="$TRIAL_ROOT/samples/citrus.jpg"

# The user's files, relative to the Processes folder, for a linked and for a real one.
sweep_own_files_linked=("2025 Holiday/IMG_0001.jpg" "Nested/a.txt" "Nested/inner/b.txt" "top.txt"
  "4242-0badcafe/notes.txt")
sweep_own_files_real=("My scratch/2025 Holiday/IMG_0001.jpg" "My scratch/Nested/a.txt"
  "My scratch/Nested/inner/b.txt" "My scratch/top.txt" "4242-0badcafe/notes.txt")

sweep_own_fill() {
  local root=$1 name
  shift
  for name in "$@"; do
    mkdir -p "$root/$(dirname "$name")"
    if [[ "$name" == *.jpg ]]; then cp "$sweep_own_photo" "$root/$name"; else echo "$name" >"$root/$name"; fi
  done
}

# Checksums of the user's files; a lost one shows as an error line.
sweep_own_sums() {
  local root=$1
  shift
  (cd "$root/" && sha1sum -- "$@" 2>&1)
}

# The files whose checksum line of $1 is not in $2, by name.
sweep_own_lost() {
  comm -23 <(echo "$1" | sort) <(echo "$2" | sort) | cut -c 43- | paste -sd '|'
}

# The program's folder of the process $2 in the Processes folder $1 (followed when a link).
sweep_own_folder_of() {
  find -H "$1" -mindepth 1 -maxdepth 1 -type d -regextype posix-extended -regex ".*/$2-[0-9a-f]{8}" 2>/dev/null | head -n 1
}

sweep_own_copied() {
  local folder
  folder=$(sweep_own_folder_of "$1" "$2")
  [[ -n "$folder" && -f "$folder/origBeforeEdit.tmp" ]]
}

sweep_own_second_start() {
  trial_program_start_again "$sweep_own_photo" && trial_wait_for 120 sweep_own_copied "$sweep_own_processes" "$trial_program_pid"
}

# One start and a second one after a kill, with Processes laid out as $2 (linked or real).
sweep_own_layout() {
  local try=$1 layout=$2 users before after killed_folder
  local -a files
  trial_new_home
  sweep_own_processes="$TRIAL_HOME/config/Tamsor/Processes"
  if [[ "$layout" == linked ]]; then
    users="$TRIAL_HOME/scratch disk"
    mkdir -p "$users"
    ln -s "$users" "$sweep_own_processes"
    files=("${sweep_own_files_linked[@]}")
  else
    users=$sweep_own_processes
    mkdir -p "$users"
    files=("${sweep_own_files_real[@]}")
  fi
  sweep_own_fill "$users" "${files[@]}"
  before=$(sweep_own_sums "$users" "${files[@]}")

  if ! trial_program_start_again "$sweep_own_photo" ||
    ! trial_wait_for 120 sweep_own_copied "$sweep_own_processes" "$trial_program_pid"; then
    trial_log "sweep-own-files try $try ($layout): the first start made no copy of the photo in a folder of its own"
    trial_program_stop
    return 1
  fi
  killed_folder=$(sweep_own_folder_of "$sweep_own_processes" "$trial_program_pid")
  kill -9 "$trial_program_pid" 2>/dev/null || true
  wait "$trial_program_pid" 2>/dev/null || true
  trial_program_pid="" TRIAL_WINDOW=""
  after=$(sweep_own_sums "$users" "${files[@]}")
  if [[ "$after" != "$before" ]]; then
    trial_log "sweep-own-files try $try ($layout): after the first start lost or changed: $(sweep_own_lost "$before" "$after")"
    return 1
  fi

  if ! trial_action sweep_own_second_start; then
    trial_log "sweep-own-files try $try ($layout): the second start made no copy of the photo in a folder of its own"
    trial_program_stop
    return 1
  fi
  after=$(sweep_own_sums "$users" "${files[@]}")
  trial_program_stop
  if [[ "$after" != "$before" ]]; then
    trial_log "sweep-own-files try $try ($layout): after the second start lost or changed: $(sweep_own_lost "$before" "$after")"
    return 1
  fi
  if [[ -e "$killed_folder" ]]; then
    trial_log "sweep-own-files try $try ($layout): the killed run's folder $(basename "$killed_folder") is still there"
    return 1
  fi
}

# The program's folders in the Processes folder $1 (followed when a link) of a process other than $2.
sweep_own_others() {
  find -H "$1" -mindepth 1 -maxdepth 1 -type d -regextype posix-extended -regex '.*/(\.new-)?[0-9]+-[0-9a-f]{8}' \
    2>/dev/null | grep -Ev "/(\.new-)?$2-[0-9a-f]{8}\$" | xargs -r -n 1 basename | paste -sd ' '
}

# Two ordinary starts with the photo, each finding no folder of another process (all have ended).
sweep_own_ordinary_starts() {
  local try=$1 how=$2 start left
  for start in 1 2; do
    if ! sweep_own_second_start; then
      trial_log "sweep-own-files try $try ($how): ordinary start $start made no copy of the photo in a folder of its own"
      trial_program_stop
      return 1
    fi
    left=$(sweep_own_others "$sweep_own_processes" "$trial_program_pid")
    trial_program_stop
    if [[ -n "$left" ]]; then
      trial_log "sweep-own-files try $try ($how): ordinary start $start left the folders of ended processes: $left"
      return 1
    fi
  done
}

# A start after a killed run that cannot finish its sweep ($2): "short" of descriptors (ulimit -n 15),
# under a "read-only" Processes (immutable, as root sees a folder it may not write), or "fuse", the
# settings folder on FUSE (bindfs), where a deleted open file is only renamed ".fuse_hidden...". The
# next two ordinary starts must leave no folder of an ended process.
sweep_own_hard_start() {
  local try=$1 how=$2 killed_folder hard ok=0
  trial_new_home
  sweep_own_processes="$TRIAL_HOME/config/Tamsor/Processes"
  if [[ "$how" == fuse ]]; then
    mv "$TRIAL_HOME/config" "$TRIAL_HOME/config-disk"
    mkdir "$TRIAL_HOME/config"
    if ! bindfs "$TRIAL_HOME/config-disk" "$TRIAL_HOME/config"; then
      trial_log "sweep-own-files try $try ($how): the settings folder could not be put on FUSE"
      return 1
    fi
  fi
  if ! trial_program_start_again "$sweep_own_photo" ||
    ! trial_wait_for 120 sweep_own_copied "$sweep_own_processes" "$trial_program_pid"; then
    trial_log "sweep-own-files try $try ($how): the first start made no copy of the photo in a folder of its own"
    trial_program_stop
    ok=1
  else
    killed_folder=$(sweep_own_folder_of "$sweep_own_processes" "$trial_program_pid")
    kill -9 "$trial_program_pid" 2>/dev/null || true
    wait "$trial_program_pid" 2>/dev/null || true
    trial_program_pid="" TRIAL_WINDOW=""
    case "$how" in
      short)
        (
          ulimit -n 15
          trial_program_exec "$sweep_own_photo"
        ) &
        hard=$!
        # It sweeps before it makes its copy; whatever it makes of so few descriptors, it has swept or
        # given up within the minute.
        trial_wait_for 60 sweep_own_copied "$sweep_own_processes" "$hard" || true
        kill -9 "$hard" 2>/dev/null || true
        wait "$hard" 2>/dev/null || true
        ;;
      read-only)
        chattr +i "$sweep_own_processes"
        if trial_program_start_again "$sweep_own_photo" && trial_wait_for 120 trial_program_idle; then
          # Its sweep is done once the photo is open: the copy's writer asked for the folder.
          trial_program_stop
        else
          trial_log "sweep-own-files try $try ($how): the start under a read-only Processes never took input"
          trial_program_stop
          ok=1
        fi
        chattr -i "$sweep_own_processes"
        ;;
    esac
    if ((ok == 0)); then
      trial_action sweep_own_ordinary_starts "$try" "$how" || ok=1
      if ((ok == 0)) && [[ -e "$killed_folder" ]]; then
        trial_log "sweep-own-files try $try ($how): the killed run's folder $(basename "$killed_folder") is still there"
        ok=1
      fi
    fi
  fi
  if [[ "$how" == fuse ]]; then
    fusermount3 -u "$TRIAL_HOME/config" 2>/dev/null || umount "$TRIAL_HOME/config" || true
  fi
  return $ok
}

sweep_own_try() {
  local ok=0 how
  sweep_own_layout "$1" linked || ok=1
  sweep_own_layout "$1" real || ok=1
  for how in short read-only fuse; do
    sweep_own_hard_start "$1" "$how" || ok=1
  done
  return $ok
}

trial_point_sweep-own-files() {
  trial_repeat "$1" sweep_own_try
}
