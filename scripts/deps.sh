#!/usr/bin/env bash
# Installs the Debian packages the project needs, skipping those already present: `run` what
# building and running the program takes, `package` what building it and making its .deb
# takes, `test` all that and what every suite takes.
# Without root, installs through sudo; when there is no sudo, or it refuses, says in one line
# what to install and how, and exits 1.
# Usage: scripts/deps.sh run|package|test
set -euo pipefail

build_packages=(
  g++ cmake make pkg-config
  libglfw3-dev libx11-dev libnotify-dev libglib2.0-dev libimgui-dev libstb-dev
  nlohmann-json3-dev libgl-dev
  fonts-noto-core fonts-dejavu-core fonts-material-design-icons-iconfont
)
run_packages=(
  libgl1-mesa-dri  # software OpenGL where no GPU driver is installed
)
# CPack's .deb: dpkg-shlibdeps reads the dependencies from the program, file tells it which
# files are programs, git gives every file the last commit's time.
package_packages=(dpkg-dev file git)
test_packages=(
  libgtest-dev libgmock-dev
  xvfb xauth xdotool python3 python3-dnslib python3-xlib  # xauth: xvfb-run
  iproute2 util-linux tzdata
  dbus-daemon dbus-bin dunst xclip  # the notification and clipboard end-to-end tests
  # Real DNS software the checks are tried against; the suite runs each daemon itself.
  unbound nsd pdns-server pdns-backend-bind bind9-utils dnsmasq-base dnsdist nftables
  openssl  # the certificate unbound serves DNS over TLS with, for systemd-resolved
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64
  python3-pefile desktop-file-utils appstream lintian
  python3-jsonschema  # the report program's JSON against its schema
  nsis  # makensis, which makes the Windows installer
  clang  # the lock analysis build
  # Wine's X11 driver loads these at run time; Debian only recommends them.
  libxrandr2 libxrender1 libxi6 libxcursor1 libxinerama1 libxcomposite1
)

case "${1:-run}" in
  run) wanted=("${build_packages[@]}" "${run_packages[@]}") ;;
  package) wanted=("${build_packages[@]}" "${package_packages[@]}") ;;
  test) wanted=("${build_packages[@]}" "${run_packages[@]}" "${package_packages[@]}"
                "${test_packages[@]}") ;;
  *) echo "usage: $0 run|package|test" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

install=(apt-get install -y -q --no-install-recommends "${missing[@]}")
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  # -v asks for the password when one is needed, and fails when sudo may not be used.
  if ! command -v sudo >/dev/null || ! sudo -v 2>/dev/null; then
    echo "Missing packages; as root run: apt-get update && ${install[*]}" >&2
    exit 1
  fi
  sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# Packaged DNS servers must not start on this machine: a policy-rc.d that refuses every start,
# for the install only, unless one is there already.
guard=/usr/sbin/policy-rc.d
if [ ! -e "$guard" ]; then
  printf '#!/bin/sh\nexit 101\n' | "${sudo[@]}" tee "$guard" >/dev/null
  "${sudo[@]}" chmod 755 "$guard"
  trap '"${sudo[@]}" rm -f "$guard"' EXIT
fi
"${sudo[@]}" apt-get update -q
"${sudo[@]}" "${install[@]}"
# The install enables their units; an installed DNS server would start at the next boot and
# take port 53 (unbound's would take over the machine's resolver too).
for unit in unbound:unbound unbound:unbound-resolvconf nsd:nsd pdns-server:pdns \
    dnsdist:dnsdist; do
  if [[ " ${missing[*]} " == *" ${unit%%:*} "* ]] && command -v systemctl >/dev/null; then
    "${sudo[@]}" systemctl disable --quiet "${unit#*:}.service" 2>/dev/null || true
  fi
done
