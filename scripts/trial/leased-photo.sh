# A photo another process holds a write lease on, as a file server's oplocks or a file-sync program
# hold one: the holder lets go a second after it is asked to (SIGIO), as they do. Given to -r, the run
# must wait for it and draw the photo (status 0, the drawing written), as cat reads the file.
trial_register 49 leased-photo "a photo another process holds a lease on draws in -r once the holder lets go"

# Holds a write lease on $1 and makes $2 once it does; asked to let go, lets go a second later and
# makes $2.let-go. Ends by itself after ten minutes.
leased_photo_holder() {
  python3 -c 'import fcntl, os, signal, sys, time
path, ready = sys.argv[1], sys.argv[2]
descriptor = os.open(path, os.O_RDWR)
def let_go(signum, frame):
    time.sleep(1)
    fcntl.fcntl(descriptor, fcntl.F_SETLEASE, fcntl.F_UNLCK)
    open(ready + ".let-go", "w").close()
    sys.exit(0)
signal.signal(signal.SIGIO, let_go)
fcntl.fcntl(descriptor, fcntl.F_SETLEASE, fcntl.F_WRLCK)
open(ready, "w").close()
signal.alarm(600)
while True:
    signal.pause()' "$1" "$2"
}

leased_photo_try() {
  local try=$1 folder="$TRIAL_OUT/leased-photo-$try"
  rm -rf "$folder"
  mkdir -p "$folder"
  cp "$TRIAL_ROOT/samples/citrus.jpg" "$folder/leased.jpg"
  trial_new_home

  leased_photo_holder "$folder/leased.jpg" "$folder/held" 2>"$folder/holder.txt" &
  local holder=$!
  if ! trial_wait_for 20 test -e "$folder/held"; then
    trial_log "$TRIAL_POINT try $try: the holder took no lease: $(head -n 3 "$folder/holder.txt")"
    kill "$holder" 2>/dev/null
    wait "$holder" 2>/dev/null || true
    return 1
  fi

  local out="$folder/drawing.png" errors="$TRIAL_HOME/program.txt" run status=0 since
  : >"$errors"
  since=$(date +%s%N)
  trial_action trial_program_exec -r "$folder/leased.jpg,$out" &
  run=$!
  if ! trial_wait_for 300 eval '! kill -0 "$run" 2>/dev/null'; then
    trial_log "$TRIAL_POINT try $try: -r with the leased photo did not end"
    kill "$run" "$holder" 2>/dev/null
    wait "$run" "$holder" 2>/dev/null || true
    return 1
  fi
  wait "$run" || status=$?
  local took=$((($(date +%s%N) - since) / 1000000))
  kill "$holder" 2>/dev/null
  wait "$holder" 2>/dev/null || true
  if ((status != 0)) || [[ ! -s "$out" ]]; then
    trial_log "$TRIAL_POINT try $try: -r with the leased photo ended with $status," \
      "$([[ -s "$out" ]] && echo "a drawing written" || echo "nothing written"): $(grep '^Tamsor' "$errors" | head -n 2)"
    return 1
  fi
  if [[ ! -e "$folder/held.let-go" ]]; then
    trial_log "$TRIAL_POINT try $try: the photo was drawn but its holder was never asked to let go"
    return 1
  fi
  trial_log "$TRIAL_POINT try $try: drawn in $took ms, the holder letting go a second after it was asked"
  rm -rf "$folder"
}

trial_point_leased-photo() {
  trial_repeat "$1" leased_photo_try
}
