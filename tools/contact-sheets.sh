#!/usr/bin/env bash
# Renders every generated medium and the interface art as contact sheets (PNG) into the given
# folder, for looking at.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/contact-sheets}
cmake --build build/test --target tamsor_media tamsor_art >/dev/null
./build/test/tools/tamsor_media "$(mktemp -d)" --contact-sheets "$out"
./build/test/tools/tamsor_art "$(mktemp -d)" --contact-sheets "$out"
echo "contact sheets in $out"
