#!/usr/bin/env bash
# scripts/test-targets.sh names the test programs that hold the suites ctest's -R and -L choose, and
# nothing (build everything) when the arguments choose no program it knows.
set -euo pipefail
source_root=$1
failures=0

expect() {
  local expected=$1
  shift
  local actual
  actual=$("$source_root/scripts/test-targets.sh" "$@" | xargs)
  if [[ "$actual" != "$expected" ]]; then
    echo "test-targets.sh $*: expected '$expected', got '$actual'"
    failures=$((failures + 1))
  fi
}

expect "layers_tests" -R LayerRegistry
expect "layers_tests" --tests-regex '^LayerRegistry$'
expect "app_menu_tests" -R 'MenuCommands'
expect "services_dialog_tests" -R 'DialogFixture.UpToDateThenError'
expect "fuzz_replay" -R 'fuzz_replay\.preset_file'
expect "app_menu_tests app_tests" -L app
expect "fuzz_replay layers_tests" -R LayerRegistry -L '^fuzz$'
expect "layers_tests" -E Chalk -R LayerRegistry --output-on-failure
# Nothing chosen by name or label, or a pattern no suite matches: everything is built.
expect ""
expect "" --output-on-failure -j 2
expect "" -R LayerRegistry -R 'NoSuiteIsCalledThis'
expect "" -L 'no-such-label'
exit $((failures > 0))
