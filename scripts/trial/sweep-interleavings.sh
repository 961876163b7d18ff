# Starts on one settings folder, each a session of its own (its own runtime folder, so nothing is
# handed over), forced from outside at the system calls they make on "<config>/Tamsor/Processes"
# (trial_step_shim). A start stopped at each step of its claim while a second start runs whole, and
# a second start stopped at each step of its sweep on the first one's half-made folder while the
# first goes on: both must then hold a folder of their own (its owner.lock there and locked by
# them, their photo's copy beside it), and a third start must keep every file of theirs and leave
# no other folder. Where flock is refused, a start killed at each step of its claim, of writing its
# copy and of its quit (on a plain disk, and some steps with the settings folder on FUSE) must leave
# nothing that two ordinary starts do not sweep. Judged from the files on disk and /proc/locks.
trial_register 53 sweep-interleavings "a start's sweep forced at each step against another's claim loses no live program's files; a run killed at any step leaves nothing two starts keep"

sweep_steps_photo="$TRIAL_ROOT/samples/citrus.jpg"

# KIND FIRST [SECOND], a case a line; a step is a call's name as trial_step_shim names it, the
# program held after it ("NAME/before": before it).
#   claim STEP        the first start stopped at STEP; a second start runs whole; the first goes on
#   sweep STEP STEP2  the first stopped at STEP; the second stopped at STEP2 of its sweep (which meets
#                     the first one's half-made folder alone); the first goes on, then the second
#   kill STEP         flock refused: the first killed at STEP (a run: step after its copy is made is
#                     reached as it quits, by Alt+F4); then two ordinary starts. A kill after
#                     claim:open-folder or the refused claim:flock leaves what the step before leaves.
#   kill-fuse STEP    the same with the settings folder on FUSE (bindfs), for the steps that leave
#                     each kind of thing: an empty lock file, a claimed folder, a temporary, a quit
sweep_steps_cases=(
  "claim sweep:flock-sweep-lock"
  "claim claim:mkdir"
  "claim claim:open-folder"
  "claim claim:make-lock"
  "claim claim:flock"
  "claim claim:write-record"
  "claim claim:cut-record"
  "claim claim:rename"
  "sweep claim:mkdir sweep:open-lock"
  "sweep claim:mkdir sweep:aside"
  "sweep claim:open-folder sweep:aside"
  "sweep claim:make-lock sweep:open-lock"
  "sweep claim:make-lock sweep:flock"
  "sweep claim:make-lock sweep:aside"
  "sweep claim:make-lock sweep:close-lock"
  "sweep claim:make-lock sweep:unlink-lock"
  "sweep claim:make-lock sweep:rmdir"
  "sweep claim:flock sweep:flock"
  "kill claim:mkdir"
  "kill claim:make-lock"
  "kill claim:write-record"
  "kill claim:cut-record"
  "kill claim:rename"
  "kill run:open-file"
  "kill run:rename-file"
  "kill run:unlink/before"
  "kill run:unlink"
  "kill-fuse claim:make-lock"
  "kill-fuse claim:rename"
  "kill-fuse run:open-file"
  "kill-fuse run:unlink"
)

declare -A sweep_steps_pid sweep_steps_holds
sweep_steps_waiters=()
sweep_steps_processes="" sweep_steps_armed="" sweep_steps_no_flock="" sweep_steps_why=""

# What the next start is to do at its step: "STEP stop|kill", left out with --without-actions.
sweep_steps_arm() { sweep_steps_armed=$1; }

# Starts the program NAME ($1) of the case with the photo, in a session of its own, forced as
# armed (and the arming spent), every flock refused when sweep_steps_no_flock says so. Its pid in
# sweep_steps_pid[NAME], its status once it ends in NAME.status. A shell between waits for it, so
# that a kill is told there and not in the trial's log.
sweep_steps_start() {
  local name=$1 step="" how="" when=after
  read -r step how <<<"$sweep_steps_armed"
  sweep_steps_armed=""
  if [[ "$step" == */before ]]; then
    step=${step%/before}
    when=before
  fi
  (
    (
      export TRIAL_PROCESSES="$sweep_steps_processes" TRIAL_STEP_LOG="$TRIAL_HOME/steps.txt"
      export LD_PRELOAD="$TRIAL_STEP_SHIM"
      [[ -z "$sweep_steps_no_flock" ]] || export TRIAL_NO_FLOCK=1
      if [[ -n "$step" ]]; then
        export TRIAL_STOP_AT=$step TRIAL_STOP_HOW=$how TRIAL_STOP_WHEN=$when TRIAL_STOP_NOTE="$TRIAL_HOME/$name.note"
      fi
      trial_program_exec_apart "$name" "$sweep_steps_photo"
    ) &
    echo $! >"$TRIAL_HOME/$name.pid"
    status=0
    wait $! || status=$?
    echo "$status" >"$TRIAL_HOME/$name.status"
  ) 2>/dev/null &
  sweep_steps_waiters+=($!)
  trial_wait_for 10 test -s "$TRIAL_HOME/$name.pid" || true
  sweep_steps_pid[$name]=$(cat "$TRIAL_HOME/$name.pid" 2>/dev/null)
  [[ -n "${sweep_steps_pid[$name]}" ]] || sweep_steps_pid[$name]=0
}

sweep_steps_state() { sed 's/.*) //' "/proc/${sweep_steps_pid[$1]}/stat" 2>/dev/null | cut -d' ' -f1; }

# Ended (a zombie until the shell between has waited for it).
sweep_steps_gone() { [[ "$(sweep_steps_state "$1")" == @(|Z|X) ]]; }

# Ends every program of the case, stopped ones too, and waits for them.
sweep_steps_stop_all() {
  local name pid
  for name in "${!sweep_steps_pid[@]}"; do
    sweep_steps_gone "$name" || kill -9 "${sweep_steps_pid[$name]}" 2>/dev/null || true
  done
  for pid in "${sweep_steps_waiters[@]}"; do wait "$pid" 2>/dev/null || true; done
  sweep_steps_waiters=()
}

sweep_steps_copied() { sweep_own_copied "$sweep_steps_processes" "${sweep_steps_pid[$1]}"; }

# Whether the program is stopped at its step: noted there, and stopped.
sweep_steps_held() {
  [[ -s "$TRIAL_HOME/$1.note" && "$(sweep_steps_state "$1")" == T ]]
}

sweep_steps_settled() { sweep_steps_copied "$1" || sweep_steps_gone "$1"; }

# Waits until the program's photo's copy is in a folder of its own (false when it ends first).
sweep_steps_wait_copied() {
  trial_wait_for 60 sweep_steps_settled "$1" || true
  sweep_steps_copied "$1"
}

sweep_steps_held_or_past() { sweep_steps_held "$1" || sweep_steps_settled "$1"; }

# Waits until the program is stopped at its step, or plainly past it (its copy made, or ended);
# true when stopped there.
sweep_steps_wait_held() {
  trial_wait_for 60 sweep_steps_held_or_past "$1" || true
  sweep_steps_held "$1"
}

# Lets a stopped program go on and waits until its photo's copy is in a folder of its own.
sweep_steps_go_on() {
  kill -CONT "${sweep_steps_pid[$1]}" 2>/dev/null || true
  sweep_steps_wait_copied "$1"
}

sweep_steps_window() { xdotool search --onlyvisible --pid "${sweep_steps_pid[$1]}" 2>/dev/null | head -n 1; }

sweep_steps_has_window() { [[ -n "$(sweep_steps_window "$1")" ]]; }

# The killed start ended, or went past its step without a note of it: its copy made, where the step
# is not one of its quit, which comes after the copy.
sweep_steps_killed_or_past() {
  sweep_steps_gone a || { [[ "$1" != run:unlink* ]] && sweep_steps_copied a && [[ ! -e "$TRIAL_HOME/a.note" ]]; }
}

# The folders in Processes, one name a line, sorted.
sweep_steps_folders() {
  find "$sweep_steps_processes" -mindepth 1 -maxdepth 1 -type d -printf '%f\n' 2>/dev/null | LC_ALL=C sort
}

# Whether the file $1 is flock'ed by the process $2.
sweep_steps_locked_by() {
  local inode
  inode=$(stat -c %i "$1" 2>/dev/null) || return 1
  grep -Eq "^[0-9]+: FLOCK +ADVISORY +WRITE +$2 +[0-9a-f]+:[0-9a-f]+:$inode " /proc/locks
}

# Whether the running program NAME ($1) holds exactly one folder of its claim's name, with its lock
# file there and locked by it and its photo's copy beside it: sweep_steps_holds[NAME] is then
# "FOLDER LOCK-INODE COPY-INODE", else sweep_steps_why tells what is wrong.
sweep_steps_holding() {
  local name=$1 pid=${sweep_steps_pid[$1]} folders folder
  sweep_steps_holds[$name]=""
  if sweep_steps_gone "$name"; then
    sweep_steps_why="$name ($pid) has ended"
    return 1
  fi
  folders=$(sweep_steps_folders | grep -E "^$pid-[0-9a-f]{8}\$" || true)
  if [[ $(grep -c . <<<"$folders") -ne 1 ]]; then
    sweep_steps_why="$name ($pid) has $(grep -c . <<<"$folders") folders of its claim's name"
    return 1
  fi
  folder="$sweep_steps_processes/$folders"
  if [[ ! -f "$folder/owner.lock" || -L "$folder/owner.lock" ]]; then
    sweep_steps_why="$name ($pid) lost its lock file $folders/owner.lock"
  elif ! sweep_steps_locked_by "$folder/owner.lock" "$pid"; then
    sweep_steps_why="$name ($pid) does not hold the lock on $folders/owner.lock"
  elif [[ ! -f "$folder/origBeforeEdit.tmp" ]]; then
    sweep_steps_why="$name ($pid) lost its photo's copy $folders/origBeforeEdit.tmp"
  else
    sweep_steps_holds[$name]="$folders $(stat -c %i "$folder/owner.lock") $(stat -c %i "$folder/origBeforeEdit.tmp")"
  fi
  [[ -n "${sweep_steps_holds[$name]}" ]]
}

# The first start held at a claim step ($2) while the second runs whole ($1 "claim"), or with the
# second held at a sweep step ($3) on the first one's folder while the first goes on ("sweep").
sweep_steps_interleave() {
  local kind=$1 first=$2 second=$3 before
  trial_action sweep_steps_arm "$first stop"
  sweep_steps_start a
  if ! sweep_steps_wait_held a; then
    sweep_steps_why="the first start was never stopped at $first"
    return 1
  fi
  [[ "$kind" == sweep ]] && trial_action sweep_steps_arm "$second stop"
  sweep_steps_start b
  if [[ "$kind" == claim ]]; then
    if ! sweep_steps_wait_copied b; then
      sweep_steps_why="the second start made no copy of its photo while the first was stopped"
      return 1
    fi
  elif ! sweep_steps_wait_held b; then
    sweep_steps_why="the second start was never stopped at $second"
    return 1
  fi
  if ! sweep_steps_held a; then
    sweep_steps_why="the first start went on before it was let go"
    return 1
  fi
  if ! sweep_steps_go_on a; then
    sweep_steps_why="the first start made no copy of its photo once let go"
    return 1
  fi
  if [[ "$kind" == sweep ]]; then
    if ! sweep_steps_held b; then
      sweep_steps_why="the second start went on before it was let go"
      return 1
    fi
    if ! sweep_steps_go_on b; then
      sweep_steps_why="the second start made no copy of its photo once let go"
      return 1
    fi
  fi
  sweep_steps_holding a && sweep_steps_holding b || return 1
  before="${sweep_steps_holds[a]} ${sweep_steps_holds[b]}"
  # A third, ordinary start sweeps with both running.
  sweep_steps_start c
  if ! sweep_steps_wait_copied c; then
    sweep_steps_why="the third start made no copy of its photo"
    return 1
  fi
  if ! sweep_steps_holding a || ! sweep_steps_holding b; then
    sweep_steps_why="after the third start: $sweep_steps_why"
    return 1
  fi
  sweep_steps_holding c || return 1
  if [[ "${sweep_steps_holds[a]} ${sweep_steps_holds[b]}" != "$before" ]]; then
    sweep_steps_why="the third start replaced files of the others (folder, lock and copy inodes: $before, then ${sweep_steps_holds[a]} ${sweep_steps_holds[b]})"
    return 1
  fi
  if [[ "$(sweep_steps_folders)" != "$(for name in a b c; do echo "${sweep_steps_holds[$name]%% *}"; done | LC_ALL=C sort)" ]]; then
    sweep_steps_why="Processes holds $(sweep_steps_folders | paste -sd ' '), not only the three running programs' folders"
    return 1
  fi
}

# Flock refused, the first start killed at its step ($1), which must leave something of it, then
# two ordinary starts: with both running, Processes must hold their two folders and nothing else.
sweep_steps_killed() {
  local step=$1 status pid left wanted window name
  sweep_steps_no_flock=1
  trial_action sweep_steps_arm "$step kill"
  sweep_steps_start a
  pid=${sweep_steps_pid[a]}
  if [[ "$step" == run:unlink* ]]; then
    # The step of its quit: once its copy is made, Alt+F4 to its window.
    if sweep_steps_wait_copied a && trial_wait_for 60 sweep_steps_has_window a; then
      window=$(sweep_steps_window a)
      xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
      trial_key alt+F4
    fi
  fi
  trial_wait_for 60 sweep_steps_killed_or_past "$step" || true
  if ! sweep_steps_gone a; then
    sweep_steps_why="the first start was never killed at $step"
    return 1
  fi
  trial_wait_for 10 test -s "$TRIAL_HOME/a.status" || true
  status=$(cat "$TRIAL_HOME/a.status" 2>/dev/null || echo none)
  if [[ "$status" != 137 ]] || [[ "$(cut -d' ' -f1 "$TRIAL_HOME/a.note" 2>/dev/null)" != "${step%/before}" ]]; then
    sweep_steps_why="the first start was never killed at $step (it ended with status $status)"
    return 1
  fi
  left=$(sweep_steps_folders | grep -E "^(\.new-)?$pid-" | paste -sd ' ' || true)
  if [[ -z "$left" ]]; then
    sweep_steps_why="the killed start left nothing to sweep"
    return 1
  fi
  for name in s1 s2; do
    sweep_steps_start "$name"
    if ! sweep_steps_wait_copied "$name"; then
      sweep_steps_why="ordinary start $name made no copy of its photo"
      return 1
    fi
  done
  wanted=$(for name in s1 s2; do sweep_own_folder_of "$sweep_steps_processes" "${sweep_steps_pid[$name]}"; done |
    xargs -r -n 1 basename | LC_ALL=C sort)
  if [[ "$(sweep_steps_folders)" != "$wanted" ]]; then
    sweep_steps_why="after two ordinary starts Processes holds $(sweep_steps_folders | paste -sd ' ') (the killed run left $left)"
    return 1
  fi
}

# One case in a fresh home; its home and the shim's log stay for a failed one.
sweep_steps_case() {
  local try=$1 kind=$2 first=$3 second=${4:-} ok=0 what
  what="$kind $first${second:+ $second}"
  trial_new_home
  sweep_steps_processes="$TRIAL_HOME/config/Tamsor/Processes"
  sweep_steps_pid=() sweep_steps_holds=()
  sweep_steps_why="" sweep_steps_no_flock=""
  if [[ "$kind" == kill-fuse ]]; then
    mv "$TRIAL_HOME/config" "$TRIAL_HOME/config-disk"
    mkdir "$TRIAL_HOME/config"
    if ! bindfs "$TRIAL_HOME/config-disk" "$TRIAL_HOME/config"; then
      trial_log "$TRIAL_POINT try $try ($what): the settings folder could not be put on FUSE"
      return 1
    fi
  fi
  case "$kind" in
    claim | sweep) sweep_steps_interleave "$kind" "$first" "$second" || ok=1 ;;
    kill | kill-fuse) sweep_steps_killed "$first" || ok=1 ;;
  esac
  sweep_steps_stop_all
  [[ "$kind" != kill-fuse ]] || fusermount3 -u "$TRIAL_HOME/config" 2>/dev/null || umount "$TRIAL_HOME/config" || true
  if ((ok != 0)); then
    trial_log "$TRIAL_POINT try $try ($what): $sweep_steps_why (see $TRIAL_HOME/steps.txt)"
    return 1
  fi
  rm -rf "$TRIAL_HOME"
}

sweep_steps_try() {
  local try=$1 line ok=0
  local -a fields
  for line in "${sweep_steps_cases[@]}"; do
    read -r -a fields <<<"$line"
    sweep_steps_case "$try" "${fields[@]}" || ok=1
  done
  return $ok
}

trial_point_sweep-interleavings() {
  if ! trial_step_shim; then
    trial_log "sweep-interleavings: the library that forces the steps could not be made"
    trial_result 0 "$1"
    return
  fi
  trial_repeat "$1" sweep_steps_try
}
