#!/usr/bin/env bash
# Smoke test of the real host on native Wayland: weston (its X11 backend, in a
# virtual X display of its own) as the compositor, kelvora with SDL's Wayland
# video driver and dummy audio device, started from a pseudo-terminal in the
# assets folder, answered "5" at the prompt, left to run about ten seconds and
# photographed; then the compositor is killed. Passes when the picture in the
# window is not all black and kelvora ended at once with status 1, its line
# about the compositor and the terminal's settings as it found them.
# Skipped (status 0) where weston, Xvfb or ImageMagick is not installed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/install-packages.sh smoke

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVORA_TESTS=OFF -DKELVORA_BENCHMARKS=OFF \
      -DKELVORA_WERROR="${KELVORA_WERROR:-OFF}" >/dev/null
cmake --build build -j"$(nproc)" --target kelvora kelvora_assets >/dev/null

if ! command -v weston >/dev/null || ! command -v Xvfb >/dev/null || ! command -v import >/dev/null
then
  echo "Wayland smoke test skipped: weston, Xvfb or ImageMagick's import is not installed"
  exit 0
fi

source scripts/terminal_run.sh
work=$(mktemp -d)
xvfb_pid=
weston_pid=
script_pid=
cleanup() {
  exec 4>&- 2>/dev/null || true
  [ -n "$script_pid" ] && kill "$script_pid" 2>/dev/null || true
  [ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "Wayland smoke test FAILED: $*"
  echo "--- terminal output:"
  cat -v "$work/terminal.log" 2>/dev/null | tail -20 || true
  echo "--- weston's log:"
  tail -20 "$work/weston.log" 2>/dev/null || true
  exit 1
}

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb could not start"
x_display=":$(cat "$work/display")"

# The compositor, in a runtime folder of its own, with a black desktop and no
# panel: only kelvora's window shows anything. Its headless backend has no
# seat, on which SDL 2.26 fails.
mkdir -m 700 "$work/runtime"
cat >"$work/weston.ini" <<INI
[core]
idle-time=0

[shell]
background-color=0xff000000
panel-position=none
locking=false
INI
DISPLAY=$x_display XDG_RUNTIME_DIR=$work/runtime \
  weston --config="$work/weston.ini" --backend=x11-backend.so --use-pixman \
         --socket=kelvora-smoke --width=1024 --height=768 >"$work/weston.log" 2>&1 &
weston_pid=$!
for _ in $(seq 100); do
  [ -S "$work/runtime/kelvora-smoke" ] && break
  kill -0 "$weston_pid" 2>/dev/null || break
  sleep 0.1
done
[ -S "$work/runtime/kelvora-smoke" ] || fail "weston did not start"

# Only Wayland is at hand.
terminal_run_start -u DISPLAY XDG_RUNTIME_DIR="$work/runtime" WAYLAND_DISPLAY=kelvora-smoke \
  SDL_VIDEODRIVER=wayland SDL_AUDIODRIVER=dummy

sleep 10
terminal_run_check_running "the compositor went"
import -display "$x_display" -window root "$work/picture.png" || fail "no picture of the screen"
kill -KILL "$weston_pid"
wait "$weston_pid" 2>/dev/null || true
weston_pid=

terminal_run_check_end 1 "losing the compositor"
tr -d '\r' <"$work/terminal.log" | grep -qx 'kelvora: the connection to the compositor was lost' ||
  fail "no line about the compositor"
# The window's picture: wherever weston puts the 960 x 720 window in its
# 1024 x 768 output, this part of it is inside, below the title bar.
brightest=$(convert "$work/picture.png" -crop 896x660+64+60 -format '%[fx:maxima]' info:)
[ "$brightest" != 0 ] || fail "the picture is all black"
echo "Wayland smoke test passed"
