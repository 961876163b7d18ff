#!/usr/bin/env bash
# scripts/test-targets.sh: the tests that test.sh's ctest arguments choose, the programs it builds for
# them and the arguments it gives ctest; arguments that choose nothing fail with a message. Then the
# tests it reads from the sources are those ctest lists for every program built here.
set -euo pipefail
source_root=$1
tests_build_dir=${2-}
source "$source_root/scripts/test-targets.sh"
failures=0

fail() {
  echo "$*"
  failures=$((failures + 1))
}

# expect PROGRAMS CTEST_ARGUMENTS FILTER -- ARGUMENTS: "everything" for a full build, "" for none.
expect() {
  local programs=$1 arguments=$2 filter=$3
  shift 4
  if ! select_tests "$@" 2>/dev/null; then
    fail "test-targets.sh $*: chose nothing"
    return
  fi
  local actual="${selected_programs[*]-}"
  ((build_everything)) && actual=everything
  [[ "$actual" == "$programs" ]] || fail "test-targets.sh $*: programs '$actual', expected '$programs'"
  [[ "${ctest_arguments[*]-}" == "$arguments" ]] ||
    fail "test-targets.sh $*: ctest arguments '${ctest_arguments[*]-}', expected '$arguments'"
  [[ "$one_case_filter" == "$filter" ]] || fail "test-targets.sh $*: filter '$one_case_filter', expected '$filter'"
}

# expect_nothing MESSAGE -- ARGUMENTS: fails, and the message says what -R and -L match.
expect_nothing() {
  local message=$1
  shift 2
  local said
  if said=$(select_tests "$@" 2>&1); then
    fail "test-targets.sh $*: chose some, expected nothing"
  elif [[ "$said" != *"$message"* ]]; then
    fail "test-targets.sh $*: said '$said', expected '$message'"
  fi
}

one=ProductComponent.RegistersEveryLayerTypeAndListsAllButThePaper
kept=Changes/PastelKeptSteps.AChangeRedoesOnlyWhatDependsOnItAndDrawsAsAFreshLayer
# Suites by name, as ctest matches its tests' names: the last -R counts, -E and -L narrow it.
expect layers_tests "-R LayerRegistry" "" -- -R LayerRegistry
expect layers_tests "--tests-regex ^LayerRegistry$" "" -- --tests-regex '^LayerRegistry$'
expect app_menu_tests "-R MenuCommands" "" -- -R MenuCommands
expect layers_tests "-E Chalk -R LayerRegistry --output-on-failure" "" -- -E Chalk -R LayerRegistry --output-on-failure
expect layers_tests "-R NoSuiteIsCalledThis -R LayerRegistry" "" -- -R NoSuiteIsCalledThis -R LayerRegistry
# Suites of parameterised tests, instantiated on one line or over several.
expect layers_tests "-R ^SamplePhotos/ConteOnPaper$" "" -- -R '^SamplePhotos/ConteOnPaper$'
# "layers" names no suite: the one replay whose corpus holds the word.
expect fuzz_replay "-R layers" "" -- -R layers
expect fuzz_replay "-R fuzz_replay\.preset_file" "" -- -R 'fuzz_replay\.preset_file'
# The update dialogs' cases are tests of their own.
expect services_dialog_tests "-R DialogFixture.UpToDateThenErrorInTheSameDialog" "" -- \
  -R DialogFixture.UpToDateThenErrorInTheSameDialog
# The scripts' tests need no program.
expect "" "-R RunScript" "" -- -R RunScript
expect "" "-R ^TestScript\. -L tools" "" -- -R '^TestScript\.' -L tools
# Groups.
expect "app_menu_tests app_tests" "-L app" "" -- -L app
expect layers_tests "-L ^layers$" "" -- -L '^layers$'
expect "fuzz_replay layers_tests" "-L fuzz|layers -LE fuzz -LE layers" "" -- -L 'fuzz|layers' -LE fuzz -LE layers
# One case: its suite, narrowed to the case; a parameterised one with or without its parameter.
expect app_tests "-R ^ProductComponent$ -j 2" "$one" -- -R "$one" -j 2
expect layers_tests "-R ^Changes/PastelKeptSteps$" "$kept/brushsize" -- -R "$kept/brushsize"
expect layers_tests "-R ^Changes/PastelKeptSteps$" "$kept:$kept/*" -- -R "$kept"
# Nothing chosen by name or label: everything.
expect everything "" "" --
expect everything "--output-on-failure -j 2" "" -- --output-on-failure -j 2
# Nothing matches: a message, not a build of everything.
expect_nothing "no test matches" -- -R NoSuiteIsCalledThis
expect_nothing "no test matches" -- -R LayerRegistry.NoSuchCase
expect_nothing "no test matches" -- -L no-such-label
expect_nothing "-L REGEX matches a group: app canvas" -- -R LayerRegistry -L '^fuzz$'
expect_nothing "no test matches" -- -R 'LayerRegistry|Chalk' -E 'LayerRegistry|Chalk'

# The test names read from the sources are those ctest runs: for each program built here, the
# suites it listed to ctest (tamsor_add_test_suites), unless a test source changed since.
listing=$(tests_listing "$source_root")
compared=0
for list_file in "$tests_build_dir"/*_suites.cmake; do
  [[ -f "$list_file" ]] || continue
  program=$(basename "$list_file" _suites.cmake)
  folder=$(awk -v p="$program" '$2 == p { print $3; exit }' <<<"$listing")
  [[ -z "$(find "$source_root/tests/${folder:-none}" -name '*.cpp' -newer "$list_file" 2>/dev/null)" ]] || continue
  listed=$(grep -oE '^add_test\(\[==\[[^]]*' "$list_file" | sed 's/^add_test(\[==\[//' | sort -u)
  read_here=$(awk -v p="$program" '$1 == "test" && $2 == p { print $4 }' <<<"$listing" | sort -u)
  [[ "$listed" == "$read_here" ]] ||
    fail "$program: the sources name other tests than the program lists: $(diff <(echo "$read_here") <(echo "$listed") | grep '^[<>]' | head -5 | tr '\n' ' ')"
  compared=$((compared + 1))
done
# A run of one case (TAMSOR_GTEST_FILTER) must not narrow the list ctest keeps for every later run.
program="$tests_build_dir/foundation_tests"
if [[ -x "$program" && "$program" -nt "$source_root/tests/support/TestMain.cpp" ]]; then
  whole=$("$program" --gtest_list_tests 2>/dev/null | md5sum)
  filtered=$(TAMSOR_GTEST_FILTER='NoSuchSuite.NoSuchCase' "$program" --gtest_list_tests 2>/dev/null | md5sum)
  [[ "$whole" == "$filtered" ]] || fail "foundation_tests: a one-case run's filter narrows its listing"
fi
echo "compared the tests of $compared built programs with the sources"
exit $((failures > 0))
