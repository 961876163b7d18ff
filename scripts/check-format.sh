#!/usr/bin/env bash
# Fails when a C or C++ source differs from the repository's .clang-format.
set -euo pipefail
cd "$(dirname "$0")/.."

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  list_sources() { git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h' '*.hpp' '*.c' '*.cc'; }
else
  list_sources() { find . -path ./build -prune -o -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -print0; }
fi

# Each file is checked on its own so the list names exactly the ones to fix.
unformatted=$(list_sources | xargs -0 -r -n 8 -P "$(nproc)" sh -c \
  'for f; do [ -f "$f" ] && { clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || echo "  $f"; }; done' sh)

if [[ -n "$unformatted" ]]; then
  echo "These files differ from .clang-format (run: clang-format -i FILE):" >&2
  echo "$unformatted" >&2
  exit 1
fi
