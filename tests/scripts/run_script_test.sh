#!/usr/bin/env bash
# run.sh in a copy of the repository whose dependency check, cmake and program are stand-ins that
# note each call: relative paths mean the caller's folder, and a wrong call answers before any
# install or build step runs.
set -euo pipefail
source_root=$1

scratch=$(mktemp -d /tmp/tamsor-run-test.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
repo="$scratch/repo"
calls="$scratch/calls"
mkdir -p "$repo/scripts" "$repo/build/release/app" "$repo/samples" "$scratch/bin" "$scratch/user/pictures"
cp "$source_root/run.sh" "$repo/run.sh"
touch "$repo/build/release/build.ninja" "$repo/samples/citrus.jpg" "$calls"
cat >"$repo/scripts/install-deps.sh" <<STUB
#!/usr/bin/env bash
echo install-deps >>"$calls"
STUB
cat >"$scratch/bin/cmake" <<STUB
#!/usr/bin/env bash
echo "cmake \$*" >>"$calls"
STUB
# The program's automated run: -r "PHOTO,OUTPUT" with the quotes inside the argument.
cat >"$repo/build/release/app/Tamsor" <<STUB
#!/usr/bin/env bash
echo "program \$*" >>"$calls"
paths=\${2//\\"/}
cp -- "\${paths%%,*}" "\${paths#*,}"
STUB
chmod +x "$repo/scripts/install-deps.sh" "$scratch/bin/cmake" "$repo/build/release/app/Tamsor"
export PATH="$scratch/bin:$PATH" DISPLAY=:stand-in

failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# Relative paths from the caller's folder; the drawing lands there, not in the repository.
cd "$scratch/user"
echo photo >pictures/photo.jpg
: >"$calls"
if ! "$repo/run.sh" pictures/photo.jpg out/drawing.png >"$scratch/output" 2>&1; then
  fail "a relative call ended in an error: $(cat "$scratch/output")"
fi
[[ -f "$scratch/user/out/drawing.png" ]] || fail "no drawing at the caller's out/drawing.png"
[[ ! -e "$repo/out" ]] || fail "the drawing went into the repository"
grep -qF "program -r \"$scratch/user/pictures/photo.jpg,$scratch/user/out/drawing.png\"" "$calls" ||
  fail "the program was not given the absolute paths: $(cat "$calls")"
grep -q '^install-deps' "$calls" || fail "a good call skipped the dependency check"

# Wrong calls answer at once: the right status and message, and no install or build step.
check_refused() {
  local status=$1 message=$2
  shift 2
  : >"$calls"
  local got=0
  "$repo/run.sh" "$@" >"$scratch/output" 2>&1 || got=$?
  [[ $got -eq $status ]] || fail "run.sh $* ended with $got, not $status"
  grep -qF -- "$message" "$scratch/output" || fail "run.sh $* did not say \"$message\": $(cat "$scratch/output")"
  [[ ! -s "$calls" ]] || fail "run.sh $* ran $(tr '\n' ' ' <"$calls")before refusing"
}
check_refused 2 "usage: ./run.sh [PHOTO OUTPUT]" pictures/photo.jpg
check_refused 2 "usage: ./run.sh [PHOTO OUTPUT]" a b c
check_refused 2 "usage: ./run.sh [PHOTO OUTPUT]" "" drawing.png
check_refused 1 "no photo at $scratch/user/missing.jpg" missing.jpg drawing.png
check_refused 1 "the output must end in" pictures/photo.jpg drawing.gif
echo photo >"$scratch/user/a,b.jpg"
check_refused 1 "paths may not contain" "a,b.jpg" drawing.png

exit $((failures > 0))
