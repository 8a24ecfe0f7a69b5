#!/usr/bin/env bash
# Installs the Debian packages the build and the scripts need, and any further
# packages named as arguments, only those that are missing. Needs root rights
# (as root, or through sudo) only when something is missing; when it cannot
# get them it says in one line what to do and fails.
set -euo pipefail

packages=(cmake make g++ pkg-config libgtest-dev libbenchmark-dev libsdl2-dev libpng-dev
          clang-14 libclang-rt-14-dev xvfb xauth imagemagick
          pulseaudio pulseaudio-utils stress-ng libpulse-dev libx11-dev libxext-dev python3-numpy "$@")
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
((${#missing[@]})) || exit 0

cannot() {
  echo "install-packages.sh: $1: run as root, or install and set up sudo," \
       "or install these packages: ${missing[*]}" >&2
  exit 1
}
as_root=(env DEBIAN_FRONTEND=noninteractive)
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || cannot "packages are missing and sudo is not installed"
  # sudo asks for a password on the controlling terminal; without one it can
  # only go ahead when it needs no password.
  if ! sudo -n true 2>/dev/null && ! { : </dev/tty; } 2>/dev/null; then
    cannot "packages are missing and sudo needs a password but there is no terminal"
  fi
  as_root=(sudo "${as_root[@]}")
fi
echo "Installing: ${missing[*]}"
if ! "${as_root[@]}" apt-get update || ! "${as_root[@]}" apt-get install -y "${missing[@]}"; then
  echo "install-packages.sh: apt-get failed; install these packages: ${missing[*]}" >&2
  exit 1
fi
