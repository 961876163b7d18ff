#!/usr/bin/env bash
# The whole drawing run beside the reference sketch: `Tamsor -r "PHOTO,OUT.png"` of a 12-megapixel
# photo and G'MIC's `gmic PHOTO pencilbw 1.5 o OUT.png` on the same photo, alternating in one run,
# each pair printed with the ratio and the machine's load (/proc/loadavg); then, with --media, every
# medium's full-size drawing on the paper (bench/layers_media_on_paper.cpp) beside G'MIC again.
#
#   bench/end-to-end.sh [--two-cores | --cores LIST] [--runs N] [--media] [--photo FILE] [--no-build]
#
#   --two-cores  both programs on cores 0 and 1 (taskset) with LP_NUM_THREADS=2
#   --cores LIST both programs on the taskset core list LIST (e.g. 2,3 when 0 and 1 are busy), with
#                LP_NUM_THREADS set to its number of cores
#   --runs N     pairs to time (default 3); the medians close the table
#   --media      also every medium on the paper, one pair per medium
#   --photo FILE the photo to draw (default: the bee photo enlarged to 4272 x 2848 by G'MIC)
#   --no-build   use the programs in build/bench as they are
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

runs=3
cores=""
media=0
build=1
photo=""
while [[ $# -gt 0 ]]; do
  case "$1" in
    --two-cores) cores=0,1 ;;
    --cores) cores=$2; shift ;;
    --runs) runs=$2; shift ;;
    --media) media=1 ;;
    --photo) photo=$(realpath -- "$2"); shift ;;
    --no-build) build=0 ;;
    *) sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
  esac
  shift
done
command -v gmic >/dev/null || { echo "end-to-end.sh: gmic is not installed (apt-get install gmic)" >&2; exit 1; }

build_dir=build/bench
if [[ $build -eq 1 ]]; then
  ./scripts/install-deps.sh >&2
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DTAMSOR_BUILD_TESTS=OFF -DTAMSOR_BUILD_BENCH=ON >/dev/null
  targets=(--target Tamsor)
  [[ $media -eq 1 ]] && targets+=(--target tamsor_bench)
  cmake --build "$build_dir" "${targets[@]}" -j "${TAMSOR_JOBS:-$(nproc)}" >&2
fi
program="$root/$build_dir/app/Tamsor"
bench="$root/$build_dir/bench/tamsor_bench"

work=$(mktemp -d /tmp/tamsor-end-to-end.XXXXXX)
chmod 700 "$work"
xvfb_pid=""
cleanup() {
  if [[ -n "$xvfb_pid" ]]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

if [[ -z "$photo" ]]; then
  photo="$work/photo-12mp.jpg"
  gmic "$root/samples/animal-bee-2mp.jpg" resize 4272,2848,1,3,5 o "$photo",95 >/dev/null 2>&1 || {
    echo "end-to-end.sh: could not make the 12-megapixel photo" >&2
    exit 1
  }
fi

# The program needs an X display for its window; a private Xvfb keeps runs apart from any other.
if [[ -z "${DISPLAY:-}" ]]; then
  Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.05; done
  [[ -s "$work/display" ]] || { echo "end-to-end.sh: could not start Xvfb" >&2; exit 1; }
  export DISPLAY=":$(head -n 1 "$work/display")"
fi

pin=()
if [[ -n "$cores" ]]; then
  pin=(taskset -c "$cores")
  LP_NUM_THREADS=$(taskset -c "$cores" nproc)
  export LP_NUM_THREADS
fi

# Seconds of wall time of the command, to the millisecond; the command's output goes to the log.
time_of() {
  local start end
  start=$(date +%s%N)
  "$@" >>"$work/log" 2>&1 || { echo "end-to-end.sh: failed: $*" >&2; tail -n 20 "$work/log" >&2; exit 1; }
  end=$(date +%s%N)
  echo "scale=3; ($end - $start) / 1000000000" | bc
}

run_tamsor() {
  rm -f "$work/tamsor.png"
  # A home and runtime folder of its own: settings of other runs never change what is drawn.
  mkdir -p "$work/home" "$work/runtime"
  chmod 700 "$work/runtime"
  HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/runtime" \
    "${pin[@]}" "$program" -r "\"$photo,$work/tamsor.png\""
  [[ -f "$work/tamsor.png" ]]
}

run_gmic() {
  rm -f "$work/gmic.png"
  "${pin[@]}" gmic "$photo" pencilbw 1.5 o "$work/gmic.png"
}

run_medium() {
  TAMSOR_BENCH_PHOTO="$photo" "${pin[@]}" "$bench" --benchmark_filter="BM_MediumOnPaperDrawing/$1/"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { echo "scale=2; $1 / $2" | bc; }

# rm: with no picture left, gmic opens no window on the display.
size=$(gmic "$photo" echo_stdout '{w}x{h}' rm 2>/dev/null | tail -n 1 || true)
echo "photo: $photo ($size)"
echo "cores: $([[ -n "$cores" ]] && echo "$LP_NUM_THREADS (taskset -c $cores, LP_NUM_THREADS=$LP_NUM_THREADS)" || nproc)"
printf '%-22s %10s %10s %7s   %s\n' "run" "Tamsor s" "G'MIC s" "ratio" "load (1, 5, 15 min)"
tamsor_times=()
gmic_times=()
for i in $(seq "$runs"); do
  # Alternating which goes first, so neither always meets a warmer or busier machine.
  if ((i % 2)); then
    t=$(time_of run_tamsor)
    g=$(time_of run_gmic)
  else
    g=$(time_of run_gmic)
    t=$(time_of run_tamsor)
  fi
  tamsor_times+=("$t")
  gmic_times+=("$g")
  printf '%-22s %10s %10s %7s   %s\n' "Tamsor -r, run $i" "$t" "$g" "$(ratio "$t" "$g")" "$(cut -d' ' -f1-3 /proc/loadavg)"
done
tm=$(printf '%s\n' "${tamsor_times[@]}" | median)
gm=$(printf '%s\n' "${gmic_times[@]}" | median)
printf '%-22s %10s %10s %7s\n' "Tamsor -r, median" "$tm" "$gm" "$(ratio "$tm" "$gm")"

if [[ $media -eq 1 ]]; then
  echo
  # "drawing" is the render of the stack as the benchmark times it; "process" adds the benchmark
  # program's start, the photo's decode and making the layers (no encode). G'MIC's time is its whole run.
  printf '%-16s %10s %10s %10s %7s   %s\n' "medium on paper" "drawing s" "process s" "G'MIC s" "ratio" \
    "load (1, 5, 15 min)"
  names=(Pastel Chalk Charcoal Conte "Colored Pencil" Pencil Crayon "Fill Brush")
  for m in $(seq 0 7); do
    p=$(time_of run_medium "$m")
    t=$(grep "BM_MediumOnPaperDrawing/$m/" "$work/log" | tail -n 1 |
      awk '{ for (i = 1; i <= NF; ++i) if ($i == "ms") { printf "%.3f\n", $(i - 1) / 1000; exit } }')
    g=$(time_of run_gmic)
    printf '%-16s %10s %10s %10s %7s   %s\n' "${names[$m]}" "$t" "$p" "$g" "$(ratio "$t" "$g")" \
      "$(cut -d' ' -f1-3 /proc/loadavg)"
  done
fi
