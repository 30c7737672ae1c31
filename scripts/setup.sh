#!/usr/bin/env bash
# Installs what Marvesk needs from Debian's packages, once: a second run installs nothing.
#   scripts/setup.sh           to build and run the program
#   scripts/setup.sh --tests   also the Windows cross-compiler, what builds Qt and libsodium for it
#                              from Debian's sources (scripts/mingw-deps.sh), Wine and xdotool, a
#                              system bus, polkit and pkexec for the elevated lock's test, and QEMU
#                              and a static busybox for the kernel test
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev librsvg2-bin libsodium-dev libsqlite3-dev libkmod-dev kmod
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xdg-utils xvfb xauth procps fonts-liberation2
)
if [ "${1:-}" = "--tests" ]; then
  packages+=(g++-mingw-w64-x86-64-posix wine wine64 xdotool dbus polkitd pkexec xclip
    dpkg-dev xz-utils autoconf automake libtool
    openscap-scanner ssg-debderived
    qemu-system-x86 busybox-static e2fsprogs python3)
fi

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "Installing ${missing[*]} needs root: run this as root." >&2; exit 1; }
  as_root=(sudo)
fi
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
