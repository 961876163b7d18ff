#!/usr/bin/env bash
# Installs the Debian packages the build and tests need; only what is missing, so a second run is instant.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache clang-format
  juce-modules-source libxcursor-dev libcurl4-openssl-dev
  libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri
  libtiff-dev libjpeg-dev libpng-dev zlib1g-dev libsqlite3-dev libexpat1-dev libgif-dev
  cimg-dev libpotrace-dev libimagequant-dev libpolyclipping-dev libwxgtk3.2-dev
  libfreetype-dev libfontconfig-dev libx11-dev libxft-dev libxrandr-dev libxinerama-dev libxext-dev
  fonts-dejavu-core xvfb xauth x11-utils xdotool
  libgtest-dev libgmock-dev libbenchmark-dev
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
