#!/usr/bin/env bash
# Installs the built program where the image-editor plug-in starts it:
# <local data>/Halvane Software/Tamsor with its content bundle Tamsor.bin beside it, the local data
# folder being $XDG_DATA_HOME when it is an absolute path, else ~/.local/share.
#   scripts/install-plugin-program.sh            builds the release program if needed, installs it
#   scripts/install-plugin-program.sh BUILD_DIR  installs BUILD_DIR/app/Tamsor as it is
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)

if [[ $# -gt 1 ]]; then
  echo "usage: scripts/install-plugin-program.sh [BUILD_DIR]" >&2
  exit 2
fi

if [[ $# -eq 1 ]]; then
  build_dir=$(realpath -m -- "$1")
else
  build_dir="$repo/build/release"
  "$repo/scripts/install-deps.sh" >&2
  if [[ ! -f "$build_dir/build.ninja" ]]; then
    cmake -S "$repo" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAMSOR_BUILD_TESTS=OFF >/dev/null
  fi
  cmake --build "$build_dir" --target Tamsor tamsor_plugin_module -j "${TAMSOR_JOBS:-$(nproc)}" >&2
fi

program="$build_dir/app/Tamsor"
bundle="$build_dir/app/Tamsor.bin"
for needed in "$program" "$bundle"; do
  if [[ ! -f "$needed" ]]; then
    echo "install-plugin-program: nothing built at $needed" >&2
    exit 1
  fi
done

data_home="${XDG_DATA_HOME:-}"
[[ "$data_home" == /* ]] || data_home="$HOME/.local/share"
target="$data_home/Halvane Software"
mkdir -p "$target"
# Written under temporary names and renamed over the old files, so a copy that is running keeps
# its own files and the plug-in never starts a half-written program.
install -m 755 "$program" "$target/.Tamsor.installing"
install -m 644 "$bundle" "$target/.Tamsor.bin.installing"
mv -f "$target/.Tamsor.bin.installing" "$target/Tamsor.bin"
mv -f "$target/.Tamsor.installing" "$target/Tamsor"

echo "Installed $target/Tamsor"
plugin_module="$build_dir/plugin/Tamsor Plugin 64.so"
[[ -f "$plugin_module" ]] && echo "The plug-in for the image editor: $plugin_module"
exit 0
