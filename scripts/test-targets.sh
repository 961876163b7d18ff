#!/usr/bin/env bash
# Prints the test programs the given ctest arguments select (-R/--tests-regex, -L/--label-regex), so
# that test.sh builds only those and what they need. Prints nothing when the arguments select no
# test by name or label, or when a pattern names no test found in the sources: then everything is
# built.
set -euo pipefail
cd "$(dirname "$0")/.."

names=()
labels=()
while (($#)); do
  case "$1" in
    -R | --tests-regex) names+=("${2-}"); shift ;;
    -L | --label-regex) labels+=("${2-}"); shift ;;
  esac
  shift
done
((${#names[@]} + ${#labels[@]})) || exit 0

# "program label test" for every test name as tamsor_add_test_suites lists them: each suite,
# "Prefix/Suite" for instantiated parameterised suites, and "Suite.Test" for the programs with a
# process per test; then the fuzz corpora's replays and the scripts' tests (no program: "-").
listing=$(
  grep -HE '^[[:space:]]*(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P|INSTANTIATE_(TYPED_)?TEST_SUITE_P)\(' \
    tests/*/*.cpp |
    awk -F: '{
      n = split($1, path, "/"); subsystem = path[2]; file = path[n]
      if (subsystem == "support" || subsystem == "fuzz" || subsystem == "scripts") next
      program = subsystem "_tests"
      if (file == "MenuCommandsTest.cpp") program = "app_menu_tests"
      if (file == "UpdateDialogTest.cpp") program = "services_dialog_tests"
      line = substr($0, length($1) + 2)
      sub(/^[ \t]*/, "", line)
      macro = line; sub(/\(.*/, "", macro)
      args = line; sub(/^[^(]*\(/, "", args); gsub(/[ \t]/, "", args)
      split(args, arg, ",")
      if (macro ~ /^INSTANTIATE/) print program, subsystem, arg[1] "/" arg[2]
      else print program, subsystem, arg[1] "\n" program, subsystem, arg[1] "." arg[2]
    }'
  for corpus in tests/fuzz/corpus/*/; do
    corpus=${corpus%/}
    echo "fuzz_replay fuzz fuzz_replay.${corpus##*/}"
  done
  echo "- app RunScript.RelativePathsAndArgumentChecks"
  echo "- tools TestScript.BuildsOnlyTheProgramsOfTheChosenSuites"
  echo "tsan_seeded_race tools TsanSuppressions.StillReportOurRaceThroughASuppressedLibrary"
)

chosen=""
choose() { # field pattern: the programs whose field matches, or nothing chosen at all
  local programs
  programs=$(PATTERN=$2 awk -v field="$1" '$field ~ ENVIRON["PATTERN"] { print $1 }' <<<"$listing")
  [[ -n "$programs" ]] || exit 0
  chosen+=" ${programs//$'\n'/ }"
}
for name in "${names[@]}"; do choose 3 "$name"; done
for label in "${labels[@]}"; do choose 2 "$label"; done
{ tr ' ' '\n' <<<"$chosen" | grep -vxE -e '-' -e '' || true; } | sort -u | tr '\n' ' '
echo
