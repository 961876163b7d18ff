#!/usr/bin/env bash
# Prints the test programs the given ctest arguments select (-R/--tests-regex, -L/--label-regex), so
# that test.sh builds only those and what they need. Prints nothing when the arguments select no
# test by name or label, or when a pattern names no suite found in the sources: then everything is
# built.
set -euo pipefail
cd "$(dirname "$0")/.."

names=()
labels=()
while (($#)); do
  case "$1" in
    -R | --tests-regex) names+=("${2-}"); shift ;;
    -L | --label-regex) labels+=("${2-}"); shift ;;
    -E | --exclude-regex | -LE | --label-exclude | -I | --tests-information | -U | --union) ;;
  esac
  shift
done
((${#names[@]} + ${#labels[@]})) || exit 0

# The test names of source files, as tamsor_add_test_suites lists them: each suite, "Prefix/Suite"
# for instantiated parameterised suites, and "Suite.Test" for programs with a process per test.
suite_names() {
  sed -nE 's/^[[:space:]]*(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\([[:space:]]*([A-Za-z0-9_]+)[[:space:]]*,[[:space:]]*([A-Za-z0-9_]*).*/\2\n\2.\3/p
           s/^[[:space:]]*INSTANTIATE_(TYPED_)?TEST_SUITE_P\([[:space:]]*([A-Za-z0-9_]+)[[:space:]]*,[[:space:]]*([A-Za-z0-9_]+).*/\2\/\3/p' "$@"
}

# Each test program: its target, its ctest label and its test names.
programs=()
for folder in tests/*/; do
  subsystem=$(basename "$folder")
  case "$subsystem" in support | golden | scripts | fuzz) continue ;; esac
  sources=()
  for file in "$folder"*.cpp; do
    case "$file" in
      */app/MenuCommandsTest.cpp | */services/UpdateDialogTest.cpp) ;;
      *) sources+=("$file") ;;
    esac
  done
  ((${#sources[@]})) && programs+=("${subsystem}_tests|$subsystem|$(suite_names "${sources[@]}" | tr '\n' ' ')")
done
programs+=("app_menu_tests|app|$(suite_names tests/app/MenuCommandsTest.cpp | tr '\n' ' ')")
programs+=("services_dialog_tests|services|$(suite_names tests/services/UpdateDialogTest.cpp | tr '\n' ' ')")
programs+=("fuzz_replay|fuzz|$(for corpus in tests/fuzz/corpus/*/; do printf 'fuzz_replay.%s ' "$(basename "$corpus")"; done)")

chosen=()
for name in "${names[@]}"; do
  found=""
  for program in "${programs[@]}"; do
    IFS='|' read -r target label tests <<<"$program"
    if grep -Eq -- "$name" <<<"${tests// /$'\n'}"; then
      chosen+=("$target")
      found=1
    fi
  done
  # The scripts' tests need no program; a pattern matching nothing we know of builds everything.
  [[ -n "$found" ]] || grep -Eq -- "$name" <<<$'RunScript.RelativePathsAndArgumentChecks\nTestScript.BuildsOnlyTheProgramsOfTheChosenSuites' ||
    exit 0
done
for label in "${labels[@]}"; do
  found=""
  for program in "${programs[@]}"; do
    IFS='|' read -r target program_label tests <<<"$program"
    if grep -Eq -- "$label" <<<"$program_label"; then
      chosen+=("$target")
      found=1
    fi
  done
  [[ -n "$found" ]] || exit 0
done
((${#chosen[@]})) && printf '%s\n' "${chosen[@]}" | sort -u | tr '\n' ' '
echo
