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
# The program's automated run: -r "PHOTO,OUTPUT" with the quotes inside the argument. A photo that
# says "unreadable" fails before writing, one that says "half" after writing part of the drawing.
cat >"$repo/build/release/app/Tamsor" <<STUB
#!/usr/bin/env bash
echo "program \$*" >>"$calls"
paths=\${2//\\"/}
photo=\${paths%%,*} out=\${paths#*,}
case "\$(cat -- "\$photo")" in
  unreadable) echo "Tamsor: the photo cannot be read" >&2; exit 1 ;;
  half) echo half >"\$out"; exit 1 ;;
esac
cp -- "\$photo" "\$out"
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
grep -qE "^program -r \"$scratch/user/pictures/photo.jpg,$scratch/user/out/\.tamsor-drawing\.[^/]+/drawing\.png\"" "$calls" ||
  fail "the program was not given the absolute photo and a file beside the output: $(cat "$calls")"
[[ "$(cat "$scratch/user/out/drawing.png")" == photo ]] || fail "the drawing is not the program's"
grep -q '^install-deps' "$calls" || fail "a good call skipped the dependency check"

# An existing drawing is replaced by a good run only, and a failed run leaves nothing beside it.
echo old >"$scratch/user/out/kept.png"
for photo in unreadable half; do
  echo "$photo" >"pictures/$photo.jpg"
  status=0
  "$repo/run.sh" "pictures/$photo.jpg" out/kept.png >"$scratch/output" 2>&1 || status=$?
  [[ $status -eq 1 ]] || fail "a $photo photo ended with $status, not 1"
  [[ "$(cat out/kept.png)" == old ]] || fail "a $photo photo changed the existing drawing"
  grep -qF "no drawing was written to $scratch/user/out/kept.png" "$scratch/output" ||
    fail "a $photo photo did not say so: $(cat "$scratch/output")"
  [[ $photo != unreadable ]] || grep -qF "Tamsor: the photo cannot be read" "$scratch/output" ||
    fail "the program's reason was not passed on: $(cat "$scratch/output")"
done
"$repo/run.sh" pictures/photo.jpg out/kept.png >"$scratch/output" 2>&1 || fail "a good run over an existing drawing failed"
[[ "$(cat out/kept.png)" == photo ]] || fail "a good run did not replace the existing drawing"
leftovers=$(find out -mindepth 1 -not -name drawing.png -not -name kept.png)
[[ -z "$leftovers" ]] || fail "left beside the drawings: $leftovers"

# A folder that cannot take the drawing (a file in its place; /proc/1 refuses even root) is told as
# any other failure, and the program is not started.
echo file >"$scratch/user/not-a-folder"
for output in not-a-folder/drawing.png /proc/1/drawing.png; do
  : >"$calls"
  status=0
  "$repo/run.sh" pictures/photo.jpg "$output" >"$scratch/output" 2>&1 || status=$?
  [[ $status -eq 1 ]] || fail "an output in $output ended with $status, not 1"
  grep -qF "no drawing was written to $(realpath -m -- "$output")" "$scratch/output" ||
    fail "an output in $output did not say so: $(cat "$scratch/output")"
  ! grep -q '^program' "$calls" || fail "an output in $output started the program"
done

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
# Something that is there but no file is named for what it is, in the program's words.
mkfifo "$scratch/user/fifo.jpg"
mkdir "$scratch/user/folder.jpg"
check_refused 1 "cannot draw $scratch/user/fifo.jpg: it is a named pipe (FIFO), not a file" fifo.jpg drawing.png
check_refused 1 "cannot draw $scratch/user/folder.jpg: it is a folder, not a file" folder.jpg drawing.png
check_refused 1 "cannot draw /dev/null: it is a device, not a file" /dev/null drawing.png
check_refused 1 "the output must end in" pictures/photo.jpg drawing.gif
echo photo >"$scratch/user/a,b.jpg"
check_refused 1 "paths may not contain" "a,b.jpg" drawing.png

exit $((failures > 0))
