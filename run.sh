#!/usr/bin/env bash
# Runs Tamsor. Installs what is missing and builds the release program when needed.
#   ./run.sh                    opens the program (without a display: draws the sample photo)
#   ./run.sh PHOTO OUTPUT       draws PHOTO and saves the drawing as OUTPUT (.png, .jpg or .tif)
set -euo pipefail

if [[ $# -ne 0 && ($# -ne 2 || -z "$1" || -z "$2") ]]; then
  echo "usage: ./run.sh [PHOTO OUTPUT]" >&2
  exit 2
fi
# Relative paths mean the folder the user ran us in, so they are resolved before we move.
if [[ $# -eq 2 ]]; then
  photo=$(realpath -m -- "$1")
  output=$(realpath -m -- "$2")
fi
cd "$(dirname "$0")"
root=$(pwd)
if [[ $# -eq 0 ]]; then
  photo="$root/samples/citrus.jpg"
  output="$root/drawing.png"
fi

if [[ ! -e "$photo" ]]; then
  echo "run.sh: no photo at $photo" >&2
  exit 1
fi
# Something is there but no file: said as the program says it.
problem=
if [[ -p "$photo" ]]; then
  problem="it is a named pipe (FIFO), not a file"
elif [[ -S "$photo" ]]; then
  problem="it is a socket, not a file"
elif [[ -b "$photo" || -c "$photo" ]]; then
  problem="it is a device, not a file"
elif [[ -d "$photo" ]]; then
  problem="it is a folder, not a file"
elif [[ ! -f "$photo" ]]; then
  problem="it is not a file"
fi
if [[ -n $problem ]]; then
  echo "run.sh: cannot draw $photo: $problem" >&2
  exit 1
fi
case "${output,,}" in
  *.png | *.jpg | *.jpeg | *.tif | *.tiff) ;;
  *)
    echo "run.sh: the output must end in .png, .jpg, .jpeg, .tif or .tiff: $output" >&2
    exit 1
    ;;
esac
if [[ "$photo" == *,* || "$output" == *,* ]]; then
  echo "run.sh: the program separates the two paths with a comma; paths may not contain one" >&2
  exit 1
fi

# Made below; an end at any step removes what was made so far.
partial_dir=""
runtime_dir=""
xvfb_pid=""
program_pid=""
cleanup() {
  if [[ -n "$program_pid" ]]; then
    kill "$program_pid" 2>/dev/null || true
    wait "$program_pid" 2>/dev/null || true
  fi
  if [[ -n "$xvfb_pid" ]]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  [[ -z "$runtime_dir" ]] || rm -rf "$runtime_dir"
  [[ -z "$partial_dir" ]] || rm -rf "$partial_dir"
}
trap cleanup EXIT

# An interrupt (Ctrl+C) or SIGTERM ends the drawing at once: it goes on to the program, which ends
# by it without writing anything, and this script ends by the same signal once it cleaned up, so
# that its caller learns it was interrupted. The output stays as it was.
interrupted=""
interrupts=0
interrupt() {
  interrupted=$1
  interrupts=$((interrupts + 1))
  if [[ -n "$program_pid" ]]; then
    kill -s "$1" "$program_pid" 2>/dev/null || true
  fi
}
end_if_interrupted() {
  [[ -n "$interrupted" ]] || return 0
  cleanup
  trap - EXIT INT TERM
  kill -s "$interrupted" $$
}
trap 'interrupt INT' INT
trap 'interrupt TERM' TERM

status=0
./scripts/install-deps.sh >&2 || status=$?
build_dir=build/release
if [[ $status -eq 0 && ! -f "$build_dir/build.ninja" ]]; then
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAMSOR_BUILD_TESTS=OFF >/dev/null || status=$?
fi
[[ $status -ne 0 ]] || cmake --build "$build_dir" --target Tamsor -j "${TAMSOR_JOBS:-$(nproc)}" >&2 || status=$?
end_if_interrupted
[[ $status -eq 0 ]] || exit "$status"
program="$root/$build_dir/app/Tamsor"

if [[ $# -eq 0 && -n "${DISPLAY:-}" ]]; then
  exec "$program"
fi
if [[ $# -eq 0 ]]; then
  echo "No display to open the program on: drawing the sample photo instead."
fi

# The program never overwrites a picture: it draws into a folder of its own beside the output, and
# the drawing replaces an existing output only once it is complete, so a failed run leaves it as it
# was. Beside it, so that the move is a rename on the same file system.
if ! mkdir -p "$(dirname "$output")" || ! partial_dir=$(mktemp -d "$(dirname "$output")/.tamsor-drawing.XXXXXX"); then
  echo "run.sh: no drawing was written to $output (its folder cannot be written)" >&2
  exit 1
fi
partial="$partial_dir/drawing.${output##*.}"

# A runtime folder of its own: a later launch hands its command line to a program already running
# in the same runtime folder and ends, so a drawing run beside an open window would draw nothing.
runtime_dir=$(mktemp -d /tmp/tamsor-run.XXXXXX)
chmod 700 "$runtime_dir"
end_if_interrupted

# The program needs an X display for its window: a private Xvfb when there is none. The server
# picks a free display number itself (-displayfd), so runs started side by side never share one.
# It runs in a session of its own: a Ctrl+C to this script's process group must not take the
# display away from a drawing still at work (the program ends by the interrupt first).
if [[ -z "${DISPLAY:-}" ]]; then
  display_file="$runtime_dir/display"
  setsid Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [[ -s "$display_file" || -n "$interrupted" ]] && break
    sleep 0.05
  done
  end_if_interrupted
  if [[ ! -s "$display_file" ]]; then
    echo "run.sh: could not start an X server (Xvfb)" >&2
    exit 1
  fi
  export DISPLAY=":$(head -n 1 "$display_file")"
fi

echo "Drawing $photo ..."
start=$(date +%s%N)
status=0
# Not ignoring interrupts, as a command started in the background otherwise would.
(
  trap - INT TERM
  XDG_RUNTIME_DIR="$runtime_dir" exec "$program" -r "\"$photo,$partial\""
) >/dev/null 2>"$runtime_dir/errors" &
program_pid=$!
if [[ -n "$interrupted" ]]; then
  kill -s "$interrupted" "$program_pid" 2>/dev/null || true
fi
# An interrupt wakes the wait: it waits again for the program's own end.
while :; do
  woken=$interrupts
  status=0
  wait "$program_pid" || status=$?
  [[ $woken -ne $interrupts ]] || break
done
program_pid=""
end_if_interrupted
elapsed_ms=$((($(date +%s%N) - start) / 1000000))
if [[ $status -ne 0 || ! -f "$partial" ]] || ! mv -fT -- "$partial" "$output"; then
  # The program's own account of what went wrong, without the framework's chatter.
  grep '^Tamsor: ' "$runtime_dir/errors" >&2 || true
  echo "run.sh: no drawing was written to $output (the program ended with status $status)" >&2
  exit 1
fi
printf 'Wrote %s in %d.%d s\n' "$output" $((elapsed_ms / 1000)) $((elapsed_ms % 1000 / 100))
