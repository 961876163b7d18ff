#!/usr/bin/env bash
# The thread sanitizer's suppressions hide races inside the system libraries only: our own races,
# whose stacks run through a suppressed library or whose memory such a library handed out, are
# still reported and fail the run (exit 66). GLib's slice allocator hands out memory itself or, as
# the test runs have it (G_SLICE=always-malloc), through the C heap: the races run under both, and
# the report names the allocator's function that handed the memory out.
set -uo pipefail
program=$1
suppressions=$2

failures=0
for slice_setting in "" always-malloc; do
  slice_frame=g_slice_copy
  [[ -z "$slice_setting" ]] || slice_frame=g_malloc
  output=$(G_SLICE=$slice_setting TSAN_OPTIONS="suppressions=$suppressions:halt_on_error=0:exitcode=66" "$program" 2>&1)
  status=$?
  failed=0
  if [[ $status -ne 66 ]]; then
    echo "G_SLICE='$slice_setting': the seeded races ended with exit $status, not 66 (a reported race)"
    failed=1
  fi
  # Each race by our function, and what shows that the library was part of it.
  for race in "countVisit g_slist_foreach" "writeGivenBackObject $slice_frame" "writeGivenBackName FcValueSave"; do
    read -r ours library <<<"$race"
    report=$(awk -v ours="$ours" '/WARNING: ThreadSanitizer: data race/ { inside = 1; text = "" }
      inside { text = text $0 "\n" } /^SUMMARY: ThreadSanitizer/ { if (index(text, ours)) printf "%s", text; inside = 0 }' \
      <<<"$output")
    if [[ -z "$report" ]]; then
      echo "G_SLICE='$slice_setting': no report of the race in $ours"
      failed=1
    elif ! grep -q "$library" <<<"$report"; then
      echo "G_SLICE='$slice_setting': the report of the race in $ours does not name $library: the check proves nothing"
      failed=1
    fi
  done
  if ((failed)); then
    echo "--- the program's output with G_SLICE='$slice_setting':"
    echo "$output"
    failures=1
  fi
done
exit $failures
