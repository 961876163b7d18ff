#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with clang (libFuzzer, AddressSanitizer + UBSan) in
# build/fuzz and runs them.
#   scripts/fuzz.sh [TARGET|all] [SECONDS]    every target (or one) for SECONDS each, 60 by default
# Each run starts from the stored corpus (tests/fuzz/corpus/TARGET) and grows a working corpus in
# build/fuzz/work/TARGET; inputs that crash, leak, hang (10 s, a stack render 60 s) or run out of
# memory (2.5 GB) are kept in build/fuzz/findings/TARGET/, the engine's log in
# build/fuzz/logs/TARGET.log. Inputs are up to 64 KB, 2 MB for the readers whose pair and pixel
# limits lie further. Add a finding to the stored corpus once its fault is mended, so the test build
# replays it. Each target runs in a home of its own (settings, data, cache and runtime folders). FUZZ_JOBS runs that many targets side by side (1 by default); TAMSOR_JOBS limits the
# build's jobs. Exits 1 when any target found something.
set -euo pipefail
cd "$(dirname "$0")/.."

target=${1:-all}
seconds=${2:-60}
jobs=${FUZZ_JOBS:-1}

./scripts/install-deps.sh
missing=()
for p in clang libclang-rt-14-dev; do
  [[ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)" == "install ok installed" ]] || missing+=("$p")
done
if [[ ${#missing[@]} -gt 0 ]]; then
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

build_dir=build/fuzz
# The tools that run during the build are instrumented too; their leaks are not what is fuzzed.
ASAN_OPTIONS=detect_leaks=0 cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTAMSOR_FUZZ=ON -DTAMSOR_BUILD_TESTS=OFF -DTAMSOR_SANITIZE=ON >/dev/null
if [[ "$target" == all ]]; then
  targets=()
  for f in tests/fuzz/targets/*.cpp; do targets+=("$(basename "$f" .cpp)"); done
  build_target=fuzz_targets
else
  [[ -f "tests/fuzz/targets/$target.cpp" ]] || { echo "no fuzz target '$target'" >&2; exit 2; }
  targets=("$target")
  build_target=fuzz_$target
fi
ASAN_OPTIONS=detect_leaks=0 cmake --build "$build_dir" -j "${TAMSOR_JOBS:-$(nproc)}" --target "$build_target"

# The targets write scratch files and an application folder: keep them out of the real home, and
# give each target a home of its own, as targets side by side would write the same files.
scratch=$(mktemp -d /tmp/tamsor-fuzz.XXXXXX)
# The layer-stack targets start the framework's GUI side, which ends the process at exit without
# an X display: they get a private one, as the tests do.
source scripts/private-display.sh
start_private_display
trap 'rm -rf "$scratch"; [[ -z "$private_display_pid" ]] || kill "$private_display_pid" 2>/dev/null || true' EXIT
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# Readers whose limits (pairs in a set, pixels of a stored photo) lie beyond 64 KB of input get room
# to reach them: 65537 pairs of XML or a photo of 2^27 pixels deflated take well under 2 MB.
max_len_of() {
  case $1 in
    property_stream | property_xml | prop_file | project_file | preset_file | stored_images | startup_layers | stack_render)
      echo 2097152 ;;
    *) echo 65536 ;;
  esac
}

# A stack render draws each layer's strokes over a field of a fixed work size, whatever the picture's
# size: several layers take seconds under the sanitizers, so only a much longer run is a hang.
timeout_of() {
  case $1 in
    stack_render) echo 60 ;;
    *) echo 10 ;;
  esac
}

run_target() {
  local name=$1
  local work="$build_dir/work/$name" findings="$build_dir/findings/$name"
  mkdir -p "$work" "$findings"
  local log="$build_dir/logs/$name.log"
  mkdir -p "$(dirname "$log")"
  local status=0
  local home="$scratch/$name"
  mkdir -p "$home"
  # Readers report damaged files on standard error: -close_fd_mask keeps that out of the log, while
  # the engine and the sanitizers still write there.
  mkdir -p -m 700 "$home/runtime"
  HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" \
    XDG_RUNTIME_DIR="$home/runtime" "$build_dir/tests/fuzz/fuzz_$name" "$work" "tests/fuzz/corpus/$name" \
    -max_total_time="$seconds" -timeout="$(timeout_of "$name")" -rss_limit_mb=2560 \
    -max_len="$(max_len_of "$name")" -artifact_prefix="$findings/" -print_final_stats=1 -close_fd_mask=3 \
    >"$log" 2>&1 || status=$?
  local line
  line=$(grep -E '^#[0-9]+.*(DONE|cov:)' "$log" | tail -1 || true)
  if [[ $status -eq 0 ]]; then
    echo "$name: no finding; ${line:-no stats}"
  else
    echo "$name: FINDING (exit $status), see $log and $findings/"
  fi
  return $status
}

failed=0
pids=()
for name in "${targets[@]}"; do
  run_target "$name" &
  pids+=($!)
  if [[ ${#pids[@]} -ge $jobs ]]; then
    wait "${pids[0]}" || failed=1
    pids=("${pids[@]:1}")
  fi
done
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
exit $failed
