#!/usr/bin/env bash
# Installs the Debian packages the project needs, skipping those already present.
# Usage: scripts/deps.sh run|test
set -euo pipefail

build_packages=(
  g++ cmake make pkg-config libgtest-dev libgmock-dev
  libglfw3-dev libx11-dev libnotify-dev libimgui-dev libstb-dev nlohmann-json3-dev libgl-dev
  fonts-noto-core fonts-dejavu-core fonts-material-design-icons-iconfont
)
test_packages=(
  xvfb xauth xdotool libgl1-mesa-dri python3 python3-dnslib python3-xlib  # xauth: xvfb-run
  iproute2 util-linux tzdata
  dbus-daemon dbus-bin dunst xclip  # the notification and clipboard end-to-end tests
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64
  python3-pefile dpkg-dev desktop-file-utils appstream lintian
  nsis  # makensis, which makes the Windows installer
  clang  # the lock analysis build
  # Wine's X11 driver loads these at run time; Debian only recommends them.
  libxrandr2 libxrender1 libxi6 libxcursor1 libxinerama1 libxcomposite1
)

wanted=("${build_packages[@]}")
[ "${1:-run}" = test ] && wanted+=("${test_packages[@]}")

missing=()
for package in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
