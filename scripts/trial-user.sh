#!/usr/bin/env bash
# Tries the real program as a user does, on a display of its own under a window manager while the
# machine is busy, and judges each try from the screen. Prints one line per point: "N. what: P of T".
#   scripts/trial-user.sh            every point (scripts/trial/*.sh), twenty tries each
#   scripts/trial-user.sh NAME...    only those points (e.g. tooltip file-dialog)
#   scripts/trial-user.sh --without-actions [NAME...]  each try with its action left out (the click,
#                                    the drag, the key ...): every point must then fail every try
# TRIAL_TRIES sets the tries per point, TRIAL_LOAD the busy loops (4 by default),
# TRIAL_OUT keeps the logs and the screenshots of failed tries (a fresh folder under /tmp by default),
# TRIAL_PROGRAM tries another build of the program (another tree's, to compare) instead of this tree's.
set -euo pipefail
cd "$(dirname "$0")/.."
TRIAL_ROOT=$(pwd)

TRIAL_WITHOUT_ACTIONS=""
if [[ "${1:-}" == --without-actions ]]; then
  TRIAL_WITHOUT_ACTIONS=1
  shift
fi

# The points measure and crop screenshots and photos with ImageMagick; sweep-own-files puts the
# settings on FUSE (bindfs) and makes a folder immutable (chattr).
./scripts/install-deps.sh imagemagick bindfs e2fsprogs >&2
# Debian's own tools before any stand-in of the same name in /usr/local/bin.
export PATH=/usr/bin:$PATH
# The program and the screen judges, which the trial uses whatever program it tries.
build_dir=build/release
if [[ ! -f "$build_dir/build.ninja" ]]; then
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAMSOR_BUILD_TESTS=OFF >/dev/null
fi
targets=(screen-judge)
[[ -n "${TRIAL_PROGRAM:-}" ]] || targets+=(Tamsor)
cmake --build "$build_dir" --target "${targets[@]}" -j "${TAMSOR_JOBS:-$(nproc)}" >&2
TRIAL_PROGRAM=${TRIAL_PROGRAM:-$TRIAL_ROOT/$build_dir/app/Tamsor}
TRIAL_JUDGE=$TRIAL_ROOT/$build_dir/tests/screen/screen-judge
[[ -x "$TRIAL_PROGRAM" ]] || { echo "trial-user.sh: no program at $TRIAL_PROGRAM" >&2; exit 2; }

TRIAL_OUT=${TRIAL_OUT:-$(mktemp -d /tmp/tamsor-trial.XXXXXX)}
mkdir -p "$TRIAL_OUT"
source scripts/trial/lib.sh
for file in scripts/trial/*.sh; do
  [[ "$file" == */lib.sh ]] || source "$file"
done

chosen=("$@")
if [[ ${#chosen[@]} -eq 0 ]]; then
  mapfile -t chosen < <(for name in "${trial_point_names[@]}"; do echo "${trial_point_number[$name]} $name"; done |
    sort -n | cut -d' ' -f2)
fi
for name in "${chosen[@]}"; do
  if [[ -z "${trial_point_number[$name]:-}" ]]; then
    echo "trial-user.sh: no point named '$name' (there are: ${trial_point_names[*]})" >&2
    exit 2
  fi
done

cleanup() {
  trial_program_stop
  trial_stop_load
  trial_stop_display
}
trap cleanup EXIT
unset DISPLAY
trial_start_display
trial_log "display $DISPLAY, logs and screenshots in $TRIAL_OUT"

for name in "${chosen[@]}"; do
  TRIAL_POINT=$name
  trial_start_load "${TRIAL_LOAD:-4}"
  "trial_point_$name" "${TRIAL_TRIES:-20}"
  trial_stop_load
  trial_program_stop
done
