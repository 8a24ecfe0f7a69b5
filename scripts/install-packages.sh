#!/usr/bin/env bash
# Installs the Debian packages one command needs, only those that are missing,
# without the packages they merely recommend:
#
#   install-packages.sh run|test|fuzz|smoke|window-check [more packages...]
#   install-packages.sh --print <list>    names the list's packages, installs nothing
#   install-packages.sh --sound-server    names the server the checks use: pipewire
#                                         or pulseaudio
#
# Needs root rights (as root, or through sudo) only when something is missing;
# when it cannot get them it says in one line what to do and fails.
set -euo pipefail

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

# The sound server the checks start a private instance of: PipeWire's pulse
# server where the machine has it installed, else PulseAudio. Never PulseAudio
# beside pipewire-pulse: its package enables a second server for every user,
# listening on the same socket.
uses_pipewire() { installed pipewire-pulse; }
sound_server() {
  if uses_pipewire; then
    echo pipewire pipewire-pulse wireplumber dbus-daemon
  else
    echo pulseaudio pulseaudio-utils
  fi
}

# What each command needs. run: building kelvora, its assets and the capture
# runner (the host links SDL2, Xlib and, through pkg-config, the Wayland and
# PulseAudio clients that SDL2's package brings; the PNG writer libpng).
list() {
  case $1 in
    run) echo cmake make g++ pkg-config libsdl2-dev libpng-dev libx11-dev ;;
    # The suites and benchmarks, the sanitizer build with clang (llvm-14 holds
    # the symbolizer that puts function names and lines in its reports), and
    # the tests' own Xvfb, Weston (the window on Wayland) and sound server.
    test) echo "$(list run) libgtest-dev libbenchmark-dev clang-14 libclang-rt-14-dev llvm-14" \
               "xvfb weston $(sound_server)" ;;
    # The fuzz targets build on the tests' support library.
    fuzz) echo "$(list run) libgtest-dev clang-14 libclang-rt-14-dev llvm-14" ;;
    # The window under Xvfb and under Weston, screenshots, the recorded sound.
    smoke) echo "$(list run) xvfb xauth imagemagick weston $(sound_server)" ;;
    # The probe (built through pkg-config on the X11 client libraries, and on
    # PulseAudio's to record its sink, or PipeWire's for the recorder), the
    # load and the analysis.
    window-check)
      echo "$(list smoke) pkg-config libx11-dev libxext-dev stress-ng python3-numpy"
      if uses_pipewire; then echo libpipewire-0.3-dev; else echo libpulse-dev; fi ;;
    *) return 1 ;;
  esac
}

usage() {
  echo "usage: install-packages.sh [--print] run|test|fuzz|smoke|window-check [packages...]" \
       "| --sound-server" >&2
  exit 2
}
if [ "${1:-}" = --sound-server ]; then
  if uses_pipewire; then echo pipewire; else echo pulseaudio; fi
  exit 0
fi
print=false
if [ "${1:-}" = --print ]; then
  print=true
  shift
fi
[ $# -ge 1 ] || usage
name=$1
shift
wanted=$(list "$name") || usage
# shellcheck disable=SC2206  # the lists are words without wildcards
packages=($wanted "$@")
if $print; then
  printf '%s\n' "${packages[@]}" | awk '!seen[$0]++'
  exit 0
fi

missing=()
for package in "${packages[@]}"; do
  installed "$package" || [[ " ${missing[*]} " == *" $package "* ]] || missing+=("$package")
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
if ! "${as_root[@]}" apt-get update ||
   ! "${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"; then
  echo "install-packages.sh: apt-get failed; install these packages: ${missing[*]}" >&2
  exit 1
fi
