#!/usr/bin/env bash
# Fails when a C or C++ source differs from the repository's .clang-format.
# Files that passed before with the same content, style and clang-format are not checked again:
# their checksums are kept in build/format-checked (CI starts without it and checks every file).
set -euo pipefail
cd "$(dirname "$0")/.."

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  list_sources() { git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h' '*.hpp' '*.c' '*.cc'; }
else
  list_sources() { find . -path ./build -prune -o -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -print0; }
fi

cache=build/format-checked
# A new style or a new clang-format may judge the same file differently.
style_key="$(clang-format --version) $(sha1sum .clang-format | cut -d' ' -f1)"

# "checksum  path" of every source that still exists (a deleted but still listed file is skipped).
checksums=$(list_sources | xargs -0 -r sh -c 'for f; do [ -f "$f" ] && printf "%s\0" "$f"; done' sh |
  xargs -0 -r sha1sum)

to_check=$checksums
if [[ -f "$cache" && "$(head -n 1 "$cache")" == "$style_key" ]]; then
  to_check=$(grep -vxF -f <(tail -n +2 "$cache") <<<"$checksums" || true)
fi

unformatted=""
if [[ -n "$to_check" ]]; then
  # One clang-format per batch of files: starting it costs more than checking a file. Its report
  # names each file that differs.
  status=0
  report=$(cut -c43- <<<"$to_check" | tr '\n' '\0' |
    xargs -0 -r -n 64 -P "$(nproc)" clang-format --dry-run --Werror 2>&1 >/dev/null) || status=$?
  unformatted=$(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/  \1/p' <<<"$report" | sort -u)
  if [[ $status -ne 0 && -z "$unformatted" ]]; then
    echo "clang-format failed:" >&2
    echo "$report" >&2
    exit 1
  fi
fi

if [[ -n "$unformatted" ]]; then
  echo "These files differ from .clang-format (run: clang-format -i FILE):" >&2
  echo "$unformatted" >&2
  exit 1
fi

mkdir -p build
{
  echo "$style_key"
  echo "$checksums"
} >"$cache.tmp"
mv "$cache.tmp" "$cache"
