#!/usr/bin/env bash
# scripts/fuzz.sh in a copy of the repository whose dependency check, display, cmake and fuzz
# programs are stand-ins: targets run side by side each get a home of their own, away from the
# caller's, with the settings, data, cache and runtime folders inside it.
set -euo pipefail
source_root=$1

scratch=$(mktemp -d /tmp/tamsor-fuzz-test.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
repo="$scratch/repo"
mkdir -p "$repo/scripts" "$repo/tests/fuzz/targets" "$repo/build/fuzz/tests/fuzz" "$scratch/bin" "$scratch/seen"
cp "$source_root/scripts/fuzz.sh" "$repo/scripts/fuzz.sh"
printf '#!/usr/bin/env bash\n' >"$repo/scripts/install-deps.sh"
cat >"$repo/scripts/private-display.sh" <<'STUB'
private_display_pid=""
start_private_display() { :; }
STUB
printf '#!/usr/bin/env bash\n' >"$scratch/bin/cmake"
printf '#!/usr/bin/env bash\necho "install ok installed"\n' >"$scratch/bin/dpkg-query"
# Each stand-in target notes the folders it was given and writes a settings file, as the updater's
# targets do.
for name in one two; do
  touch "$repo/tests/fuzz/targets/$name.cpp"
  cat >"$repo/build/fuzz/tests/fuzz/fuzz_$name" <<STUB
#!/usr/bin/env bash
echo "\$HOME \$XDG_CONFIG_HOME \$XDG_DATA_HOME \$XDG_CACHE_HOME \$XDG_RUNTIME_DIR" >"$scratch/seen/$name"
mkdir -p "\$XDG_CONFIG_HOME"
echo $name >"\$XDG_CONFIG_HOME/Updater.conf"
STUB
done
chmod +x "$repo/scripts/install-deps.sh" "$scratch/bin/cmake" "$scratch/bin/dpkg-query" "$repo"/build/fuzz/tests/fuzz/*
export PATH="$scratch/bin:$PATH" HOME="$scratch/caller" XDG_CONFIG_HOME="$scratch/caller/.config"

failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

FUZZ_JOBS=2 "$repo/scripts/fuzz.sh" all 1 >"$scratch/output" 2>&1 || fail "the run failed: $(cat "$scratch/output")"
read -r home_one config_one data_one cache_one runtime_one <"$scratch/seen/one" || fail "target one did not run"
read -r home_two _ <"$scratch/seen/two" || fail "target two did not run"
[[ -n "${home_one:-}" && "$home_one" != "${home_two:-}" ]] || fail "the targets shared the home '$home_one'"
for folder in "$home_one" "${home_two:-}"; do
  [[ "$folder" != "$scratch/caller"* ]] || fail "a target ran in the caller's home: $folder"
done
for folder in "${config_one:-}" "${data_one:-}" "${cache_one:-}" "${runtime_one:-}"; do
  [[ "$folder" == "$home_one/"* ]] || fail "a folder of target one lies outside its home: '$folder'"
done
[[ ! -e "$scratch/caller" ]] || fail "something was written to the caller's home"
exit $((failures > 0))
