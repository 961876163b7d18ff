# The start's sweep of the process folders beside the user's own files: once with
# "<config>/Tamsor/Processes" a link to a scratch folder of the user's (files in subfolders, at the
# top, and a folder named as the program names its own, without its lock file), once with a real
# Processes folder holding a folder of the user's. A start with a photo, killed once its copy is
# written, then a second start with the photo: no file of the user's may be lost or changed at either
# start, and the second start must sweep the killed run's folder.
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

sweep_own_try() {
  local ok=0
  sweep_own_layout "$1" linked || ok=1
  sweep_own_layout "$1" real || ok=1
  return $ok
}

trial_point_sweep-own-files() {
  trial_repeat "$1" sweep_own_try
}
