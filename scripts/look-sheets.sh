#!/usr/bin/env bash
# Draws every medium on the paper at full size (bench/layers_media_on_paper.cpp), measures each
# drawing with a look_metrics.py when one is at hand and makes contact sheets of 100% crops.
#
# usage: scripts/look-sheets.sh OUT_DIR [PAPER_STYLE ...]
#   PAPER_STYLE          0 to 4 as the paper's style control (0 Canvas ... 4 Smooth Canvas); 0 when none
#   TAMSOR_BENCH_PHOTO   the photo (else the bee of samples/ enlarged to 4272 x 2848)
#   LOOK_METRICS         the measuring script (else ../shared/look/look_metrics.py beside the
#                        checkout); without one the figures are left out, the sheets are drawn
#   LOOK_MEDIA           the media to draw, as numbers of makeMedium (default "0 1 2 3 4 5 6 7 8")
#   LOOK_BEFORE          a folder of an earlier run on the same photo: its drawings of each style
#                        are shown beside the new ones
#   LOOK_SKIP_BUILD=1    use build/bench as it is
#   LOOK_BENCH=PROGRAM   draw with this benchmark program (a copy beside another content bundle, say
#                        main's, to draw the before pictures); implies LOOK_SKIP_BUILD=1
# Each style gets OUT_DIR/paper<S>/: photo.png, medium<N>.png, figures.txt and sheets/.
set -euo pipefail
if [[ $# -lt 1 ]]; then
  sed -n '2,16p' "$0" >&2
  exit 2
fi
out=$(realpath -m -- "$1")
shift
styles=("$@")
[[ ${#styles[@]} -eq 0 ]] && styles=(0)
media=${LOOK_MEDIA:-0 1 2 3 4 5 6 7 8}
cd "$(dirname "$0")/.."

build_dir=build/bench
bench=${LOOK_BENCH:-$build_dir/bench/tamsor_bench}
if [[ ${LOOK_SKIP_BUILD:-0} != 1 && -z ${LOOK_BENCH:-} ]]; then
  ./scripts/install-deps.sh >&2
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DTAMSOR_BUILD_TESTS=OFF -DTAMSOR_BUILD_BENCH=ON >/dev/null
  cmake --build "$build_dir" -j "${TAMSOR_JOBS:-$(nproc)}" >&2
fi
export LP_NUM_THREADS=${LP_NUM_THREADS:-$(nproc)}
metrics=$(realpath -m -- "${LOOK_METRICS:-../shared/look/look_metrics.py}")
filter="BM_MediumOnPaperDrawing/($(echo $media | tr ' ' '|'))/"

for style in "${styles[@]}"; do
  dir="$out/paper$style"
  rm -rf "$dir"
  mkdir -p "$dir"
  TAMSOR_BENCH_OUT="$dir" TAMSOR_BENCH_PAPER="$style" "$bench" \
    --benchmark_filter="$filter" | tee "$dir/times.txt" >&2
  if [[ ! -f $dir/photo.png ]]; then
    echo "look-sheets.sh: the benchmark drew nothing into $dir" >&2
    exit 1
  fi
  echo "== paper style $style: $(/usr/bin/python3 -c 'import cv2,sys; i=cv2.imread(sys.argv[1]); print(f"{i.shape[1]}x{i.shape[0]}")' "$dir/photo.png")"
  if [[ -f $metrics ]]; then
    LOOK_METRICS="$metrics" /usr/bin/python3 scripts/look_sheets.py measure "$dir" | tee "$dir/figures.txt"
  else
    echo "look-sheets.sh: no measuring script at $metrics: no figures" >&2
  fi
  folders=("$dir")
  [[ -n ${LOOK_BEFORE:-} && -d $LOOK_BEFORE/paper$style ]] && folders=("$LOOK_BEFORE/paper$style" "$dir")
  /usr/bin/python3 scripts/look_sheets.py sheets "$dir/sheets" "${folders[@]}"
done
