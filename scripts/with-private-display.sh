#!/usr/bin/env bash
# Runs a command on an X display of its own, a private Xvfb that ends with it: for tests whose
# windows must meet no other program's (screenshots of the whole screen, menus that close when
# another window takes the focus), so they can run beside other tests.
#   with-private-display.sh COMMAND [ARGUMENTS...]
set -uo pipefail

number_file=$(mktemp /tmp/tamsor-display.XXXXXX)
xvfb_pid=""
trap '[[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null; rm -f "$number_file"' EXIT
# Numbers far above the usual ones (a program without DISPLAY tries :0). Xvfb takes a number's lock
# itself, so two scripts that pick the same number at once cannot share it: the loser ends and the
# next number is tried. It writes the number once it accepts connections.
number=""
for candidate in $(seq $((400 + RANDOM % 200)) 700); do
  [[ -e /tmp/.X11-unix/X$candidate || -e /tmp/.X$candidate-lock ]] && continue
  : >"$number_file"
  Xvfb ":$candidate" -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp -noreset 3>"$number_file" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 300); do
    [[ -s "$number_file" ]] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [[ -s "$number_file" ]] && kill -0 "$xvfb_pid" 2>/dev/null; then
    number=$candidate
    break
  fi
  xvfb_pid=""
done
if [[ -z "$number" ]]; then
  echo "with-private-display.sh: no X server could be started" >&2
  exit 1
fi
DISPLAY=":$number" "$@"
