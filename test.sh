#!/usr/bin/env bash
# Installs what is missing, builds the test build (sanitizers on) and runs the tests: every test, or
# those that the ctest arguments choose, building only their programs (scripts/test-targets.sh):
#   -R REGEX     test suites by name (TEST(Suite, Case) is the test Suite), e.g. -R 'Chalk|Pastel'
#   -L REGEX     a group: the subsystem folders' tests (-L layers), fuzz
#   -R Suite.Case  one case of a suite
# and ctest's other arguments (-E, -LE, --output-on-failure ...). Arguments that choose no test
# stop it with a message.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh
./scripts/check-format.sh

# TAMSOR_TEST_BUILD=optimised builds the tests optimised and without sanitizers, in a folder of its
# own: it finds what depends on timing or on freed memory staying put, which the sanitizers hide.
jobs=${TAMSOR_JOBS:-$(nproc)}
case "${TAMSOR_TEST_BUILD:-sanitized}" in
  sanitized)
    build_dir=build/test
    build_options=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" -DCMAKE_C_FLAGS_DEBUG="-g1 -O1"
      -DTAMSOR_SANITIZE=ON "-DTAMSOR_TEST_CODE_FLAGS=-O0;-g0")
    ;;
  optimised)
    build_dir=build/test-optimised
    build_options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAMSOR_SANITIZE=OFF)
    ;;
  tsan)
    # Data races between the message thread and the renders; our code and the framework are
    # instrumented, the system's libraries not (tests/tsan.supp).
    build_dir=build/test-tsan
    build_options=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" -DCMAKE_C_FLAGS_DEBUG="-g1 -O1"
      -DTAMSOR_SANITIZE=OFF -DTAMSOR_THREAD_SANITIZER=ON "-DTAMSOR_TEST_CODE_FLAGS=-O0;-g0"
      -DTAMSOR_HOST_TOOLS_JOBS="$jobs")
    ;;
  *)
    echo "test.sh: TAMSOR_TEST_BUILD is 'sanitized' (the default), 'optimised' or 'tsan'" >&2
    exit 2
    ;;
esac
source scripts/test-targets.sh
select_tests "$@" || exit 2
build_start=$SECONDS
cmake -S . -B "$build_dir" -G Ninja "${build_options[@]}" -DTAMSOR_BUILD_TESTS=ON >/dev/null
if ((build_everything)); then
  cmake --build "$build_dir" -j "$jobs"
elif ((${#selected_programs[@]})); then
  cmake --build "$build_dir" -j "$jobs" --target "${selected_programs[@]}"
fi
build_seconds=$((SECONDS - build_start))

# A fresh home so no test touches a real user's files.
test_home=$(mktemp -d /tmp/tamsor-test-home.XXXXXX)
xvfb_pid=""
cleanup() {
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$test_home"
}
trap cleanup EXIT
export HOME="$test_home"
export XDG_CONFIG_HOME="$test_home/.config" XDG_DATA_HOME="$test_home/.local/share"
export XDG_CACHE_HOME="$test_home/.cache" XDG_RUNTIME_DIR="$test_home/runtime"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# Window tests need an X display: a private Xvfb unless one is given.
source scripts/private-display.sh
start_private_display
xvfb_pid=$private_display_pid

# The software GPU would start a thread per core in every test process; tests run side by side.
export LP_NUM_THREADS=${LP_NUM_THREADS:-2}
if [[ $build_dir == build/test-tsan ]]; then
  # Under the thread sanitizer the software GPU draws on the calling thread: its rasteriser threads
  # lock and signal in uninstrumented code while the context's thread destroys what they lock,
  # which the sanitizer reports as races inside the driver. Without a shader cache on disk its
  # writer thread goes too, so the driver runs no thread of its own and needs no suppression.
  export LP_NUM_THREADS=0 MESA_SHADER_CACHE_DISABLE=true
  # GLib's slice allocator (every GObject and widget) hands memory from thread to thread through
  # locks the sanitizer cannot see; from the C heap the sanitizer sees each block's free and reuse,
  # and needs no suppression that would also hide our use of a block after we gave it back.
  export G_SLICE=always-malloc
fi
# There is no session bus here: GTK's accessibility bridge would have libdbus start one, forking the
# many-threaded test program, and a child forked while another thread holds the sanitizer's
# allocator lock waits for it forever, and with it the update dialogs' thread.
export NO_AT_BRIDGE=1
# Leak detection is on: only system libraries we do not own are suppressed (tests/lsan.supp).
# The sanitizer's own record of dynamically loaded libraries' thread-local blocks guesses their
# sizes from a header this C library no longer writes; when a block lands on the guessed offset the
# leak checker reads a made-up range and crashes at exit. Our code lives in the executable's static
# thread-local block, which is still scanned; the loaded libraries are the GPU driver's.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
# A race report fails the test (exit code 66 at the end of the program); only libraries we do not
# own are suppressed (tests/tsan.supp).
export TSAN_OPTIONS=${TSAN_OPTIONS:-suppressions=$PWD/tests/tsan.supp:halt_on_error=0:exitcode=66:second_deadlock_stack=1}
export TAMSOR_WEB_SERVER=127.0.0.1:9

cd "$build_dir"
test_start=$SECONDS
test_status=0
if [[ -n "$one_case_filter" ]]; then
  export TAMSOR_GTEST_FILTER=$one_case_filter
fi
ctest --output-on-failure -j "$jobs" ${ctest_arguments[@]+"${ctest_arguments[@]}"} || test_status=$?
echo "test.sh: build ${build_seconds} s, tests $((SECONDS - test_start)) s (wall)"
exit $test_status
