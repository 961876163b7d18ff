#!/usr/bin/env bash
# The thread sanitizer's suppressions hide races inside the system libraries only: our own race,
# whose stacks run through a suppressed library, is still reported and fails the run (exit 66).
set -uo pipefail
program=$1
suppressions=$2

output=$(TSAN_OPTIONS="suppressions=$suppressions:halt_on_error=0:exitcode=66" "$program" 2>&1)
status=$?
failures=0
if [[ $status -ne 66 ]]; then
  echo "the seeded race ended with exit $status, not 66 (a reported race)"
  failures=1
fi
if ! grep -q "WARNING: ThreadSanitizer: data race" <<<"$output" || ! grep -q "countVisit" <<<"$output"; then
  echo "no report of the race in countVisit"
  failures=1
fi
if ! grep -q "g_slist_foreach" <<<"$output"; then
  echo "the race's stacks do not run through GLib: the check proves nothing"
  failures=1
fi
if ((failures)); then
  echo "--- the program's output:"
  echo "$output"
fi
exit $failures
