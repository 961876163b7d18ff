#!/usr/bin/env bash
# Renders every generated medium as a contact sheet (PNG) into the given folder, for looking at.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/contact-sheets}
cmake --build build/test --target tamsor_media >/dev/null
./build/test/tools/tamsor_media "$(mktemp -d)" --contact-sheets "$out"
echo "contact sheets in $out"
