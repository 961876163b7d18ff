#!/usr/bin/env bash
# Installs the Debian packages the build and tests need, and those named as arguments (the user
# trial's picture tools); only what is missing, so a second run is instant.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache clang-format lld
  juce-modules-source libxcursor-dev libcurl4-openssl-dev
  libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri
  libtiff-dev libjpeg-dev libpng-dev zlib1g-dev libsqlite3-dev libexpat1-dev libgif-dev
  cimg-dev libpotrace-dev libimagequant-dev libpolyclipping-dev libwxgtk3.2-dev libgtk-3-dev
  libfreetype-dev libfontconfig-dev libx11-dev libxft-dev libxrandr-dev libxinerama-dev libxext-dev
  # The only typefaces the tests see (cmake/TamsorTestSuites.cmake); the URW set has symbol faces,
  # which a new signature must not draw.
  fonts-dejavu-core fonts-dejavu-extra fonts-urw-base35
  xvfb xauth x11-utils xdotool openbox python3
  libgtest-dev libgmock-dev libbenchmark-dev
  "$@"
)

# One query for all of them: a query per package costs seconds on a busy machine.
mapfile -t installed < <(dpkg-query -W -f='${db:Status-Status} ${Package}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  [[ " ${installed[*]} " == *" installed $p "* ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
