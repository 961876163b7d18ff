#!/usr/bin/env bash
# Which tests the ctest arguments of test.sh choose, and the test programs that hold them, found in
# the test sources (a program lists its suites only once it is built). ctest's tests are:
#   - a test suite of a test program: TEST(Suite, Case) belongs to the test "Suite", an
#     instantiated parameterised suite is "Prefix/Suite"; the update dialogs' cases are tests of
#     their own, "Suite.Case";
#   - the fuzz corpora's replays, "fuzz_replay.<corpus>", and the scripts' tests ("RunScript...").
# The arguments are ctest's: -R REGEX chooses tests by name (the last -R counts), -E excludes by
# name, -L REGEX chooses a group (the label: the subsystem's folder, or fuzz; every -L must match),
# -LE excludes by group. One more form: -R Suite.Case (or Prefix/Suite.Case[/parameter]) names one case
# of a suite, which ctest runs as its suite's test with the program's filter narrowed to the case
# (TAMSOR_GTEST_FILTER, read by tests/support/TestMain.cpp).
#
# Sourced by test.sh: select_tests ARGS sets
#   build_everything   1 when neither -R nor -L was given (every test runs), else 0
#   selected_programs  the programs the chosen tests need (none for the scripts' tests)
#   ctest_arguments    the arguments to give ctest (a one-case -R turned into its suite's)
#   one_case_filter    the GoogleTest filter of that case, or empty
# and fails with a message when the arguments choose no test. Run on its own, it prints the
# programs (or "everything").

# "kind program label name suite" per line: kind "test" for a ctest test (suite "-"), "case" for a
# case run inside the suite's test. Programs "-" need no build.
tests_listing() {
  local root=$1
  perl -e '
    my %seen;
    sub emit { my $line = join(" ", @_); print "$line\n" unless $seen{$line}++; }
    for my $path (sort @ARGV) {
      my ($subsystem, $file) = $path =~ m{/tests/([^/]+)/([^/]+)$} or next;
      next if $subsystem =~ /^(support|fuzz|scripts)$/;
      my $program = "${subsystem}_tests";
      my $each_case = 0;
      $program = "app_menu_tests" if $file eq "MenuCommandsTest.cpp";
      ($program, $each_case) = ("services_dialog_tests", 1) if $file eq "UpdateDialogTest.cpp";
      open(my $in, "<", $path) or die "$path: $!";
      my $text = do { local $/; <$in> };
      my (%prefixes, @parameterised);
      while ($text =~ /^[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P|INSTANTIATE_TEST_SUITE_P|INSTANTIATE_TYPED_TEST_SUITE_P)\s*\(\s*(\w+)\s*,\s*(\w+)/mg) {
        my ($macro, $first, $second) = ($1, $2, $3);
        if ($macro eq "INSTANTIATE_TEST_SUITE_P") { push @{$prefixes{$second}}, $first; }
        elsif ($macro eq "TEST_P") { push @parameterised, [$first, $second]; }
        elsif ($macro =~ /^TYPED_TEST/ || $macro eq "INSTANTIATE_TYPED_TEST_SUITE_P") {
          # Typed suites are listed per type: "Suite/0" (or "Prefix/Suite/0") is the first.
          my $suite = $macro eq "INSTANTIATE_TYPED_TEST_SUITE_P" ? "$first/$second/0" : "$first/0";
          emit("test", $program, $subsystem, $suite, "-");
        }
        elsif ($each_case) { emit("test", $program, $subsystem, "$first.$second", "-"); }
        else {
          emit("test", $program, $subsystem, $first, "-");
          emit("case", $program, $subsystem, "$first.$second", $first);
        }
      }
      for my $case (@parameterised) {
        my ($suite, $name) = @$case;
        for my $prefix (@{$prefixes{$suite} || []}) {
          emit("test", $program, $subsystem, "$prefix/$suite", "-");
          emit("case", $program, $subsystem, "$prefix/$suite.$name", "$prefix/$suite");
        }
      }
    }' "$root"/tests/*/*.cpp
  local corpus
  for corpus in "$root"/tests/fuzz/corpus/*/; do
    corpus=${corpus%/}
    echo "test fuzz_replay fuzz fuzz_replay.${corpus##*/} -"
  done
  # The scripts' tests and further replays: add_test(NAME ...) with its LABELS in tests/CMakeLists.txt
  # and tests/fuzz/CMakeLists.txt (a replay runs the fuzz_replay program).
  perl -0777 -ne '
    while (/^\s*add_test\(NAME\s+([\w.]+)(?=\s)([^)]*)/mg) {
      my ($name, $command) = ($1, $2);
      my ($label) = /set_tests_properties\(\Q$name\E\s+PROPERTIES\s+LABELS\s+(\w+)/;
      # A test that runs a program of ours names it as its command or through $<TARGET_FILE:...>.
      my ($program) = $command =~ /\$<TARGET_FILE:(\w+)>/;
      $program //= $name =~ /^fuzz_replay\./ ? "fuzz_replay" : "-";
      print "test $program ", ($label // "-"), " $name -\n";
    }' "$root/tests/CMakeLists.txt" "$root/tests/fuzz/CMakeLists.txt"
}

select_tests() {
  local root
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  build_everything=0
  selected_programs=()
  ctest_arguments=("$@")
  one_case_filter=""

  local regex="" regex_at=-1 exclude="" labels=() label_excludes=() i
  for ((i = 0; i < $#; ++i)); do
    case "${ctest_arguments[i]}" in
      -R | --tests-regex) regex=${ctest_arguments[i + 1]-} regex_at=$((i + 1)) ;;
      -E | --exclude-regex) exclude=${ctest_arguments[i + 1]-} ;;
      -L | --label-regex) labels+=("${ctest_arguments[i + 1]-}") ;;
      -LE | --label-exclude) label_excludes+=("${ctest_arguments[i + 1]-}") ;;
      *) continue ;;
    esac
    i=$((i + 1))
  done
  if ((regex_at < 0 && ${#labels[@]} == 0)); then
    build_everything=1
    return 0
  fi

  local listing
  listing=$(tests_listing "$root")

  # One case: its suite's test, with the program's filter narrowed to the case.
  if ((regex_at >= 0)); then
    local suite
    suite=$(CASE=$regex awk '$1 == "case" {
        if ($4 == ENVIRON["CASE"] || index(ENVIRON["CASE"], $4 "/") == 1 && substr(ENVIRON["CASE"], length($4) + 2) ~ /^[^\/]+$/) {
          print $5; exit
        }
      }' <<<"$listing")
    if [[ -n "$suite" ]]; then
      one_case_filter=$regex
      # A parameterised case named without its parameter's index: every index.
      [[ "$suite" != */* || "$regex" == "$suite".*/* ]] || one_case_filter="$regex:$regex/*"
      regex="^$suite\$"
      ctest_arguments[regex_at]=$regex
    fi
  fi

  local label_list exclude_list programs
  label_list=$(printf '%s\n' ${labels[@]+"${labels[@]}"})
  exclude_list=$(printf '%s\n' ${label_excludes[@]+"${label_excludes[@]}"})
  programs=$(REGEX=$regex EXCLUDE=$exclude LABELS=$label_list LABEL_EXCLUDES=$exclude_list \
    HAS_REGEX=$((regex_at >= 0)) awk '
    BEGIN {
      labelCount = ENVIRON["LABELS"] == "" ? 0 : split(ENVIRON["LABELS"], label, "\n")
      excludeCount = ENVIRON["LABEL_EXCLUDES"] == "" ? 0 : split(ENVIRON["LABEL_EXCLUDES"], labelExclude, "\n")
    }
    $1 != "test" { next }
    ENVIRON["HAS_REGEX"] == "1" && $4 !~ ENVIRON["REGEX"] { next }
    ENVIRON["EXCLUDE"] != "" && $4 ~ ENVIRON["EXCLUDE"] { next }
    {
      for (i = 1; i <= labelCount; ++i) if ($3 !~ label[i]) next
      excluded = excludeCount > 0
      for (i = 1; i <= excludeCount; ++i) if ($3 !~ labelExclude[i]) excluded = 0
      if (excluded) next
      print $2
    }' <<<"$listing" | sort -u)

  if [[ -z "$programs" ]]; then
    local groups
    groups=$(awk '$3 != "-" { print $3 }' <<<"$listing" | sort -u | tr '\n' ' ')
    echo "test.sh: no test matches the arguments ($*)." >&2
    echo "  -R REGEX matches test suite names (TEST(Suite, Case) is the test Suite), fuzz_replay.<corpus>" >&2
    echo "  and the scripts' tests; -R Suite.Case runs one case; -L REGEX matches a group: ${groups% }." >&2
    return 1
  fi
  if ((regex_at >= 0)) && [[ -z "$one_case_filter" ]] && awk -v g="$regex" '$3 == g { found = 1 } END { exit !found }' <<<"$listing"; then
    echo "test.sh: -R matches test names; '$regex' is also a group, which -L $regex runs." >&2
  fi
  local program
  while read -r program; do
    [[ "$program" == "-" ]] || selected_programs+=("$program")
  done <<<"$programs"
  return 0
}

if [[ "${BASH_SOURCE[0]}" == "$0" ]]; then
  set -euo pipefail
  select_tests "$@"
  if ((build_everything)); then
    echo everything
  else
    echo ${selected_programs[@]+"${selected_programs[@]}"}
  fi
fi
