#!/usr/bin/env bash
# Smoke test of the real host: kelvora in a virtual X display with SDL's dummy
# audio device, started from a pseudo-terminal in the assets folder, answered
# "5" at the prompt, left to run about ten seconds, photographed and stopped
# with SIGINT. Passes when it ended with status 130, left the terminal's
# settings as it found them and showed a picture that is not all black.
# Skipped (status 0) where no virtual display can be started.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/install-packages.sh smoke

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DKELVORA_WERROR="${KELVORA_WERROR:-OFF}" >/dev/null
cmake --build build -j"$(nproc)" --target kelvora kelvora_assets >/dev/null

work=$(mktemp -d)
xvfb_pid=
script_pid=
cleanup() {
  exec 4>&- 2>/dev/null || true
  [ -n "$script_pid" ] && kill "$script_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "smoke test FAILED: $*"
  echo "--- terminal output:"
  cat -v "$work/terminal.log" 2>/dev/null | tail -20 || true
  exit 1
}

if ! command -v Xvfb >/dev/null || ! command -v import >/dev/null; then
  echo "smoke test skipped: Xvfb or ImageMagick's import is not installed"
  exit 0
fi
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$work/display" ]; then
  echo "smoke test skipped: Xvfb could not start"
  exit 0
fi
export DISPLAY=":$(cat "$work/display")"
export SDL_AUDIODRIVER=dummy

# What runs on the pseudo-terminal: the terminal's settings before and after,
# kelvora's process id and exit status.
cat >"$work/inner.sh" <<INNER
cd "$root/build/assets"
stty -g >"$work/stty.before"
bash -c 'echo \$\$ >"\$1"; exec "\$2"' _ "$work/pid" "$root/build/src/host/kelvora"
echo \$? >"$work/status"
stty -g >"$work/stty.after"
INNER

mkfifo "$work/keys"
script -q -e -c "bash $work/inner.sh" /dev/null <"$work/keys" >"$work/terminal.log" 2>&1 &
script_pid=$!
exec 4>"$work/keys"

for _ in $(seq 200); do
  grep -q 'JuZt EnTeR 5' "$work/terminal.log" 2>/dev/null && break
  kill -0 "$script_pid" 2>/dev/null || break
  sleep 0.1
done
grep -q 'JuZt EnTeR 5' "$work/terminal.log" || fail "no port prompt"
printf 5 >&4

sleep 10
[ -s "$work/pid" ] || fail "kelvora did not start"
pid=$(cat "$work/pid")
kill -0 "$pid" 2>/dev/null || fail "kelvora ended before it was stopped"
import -window root "$work/picture.png" || fail "no picture of the screen"
kill -INT "$pid"

for _ in $(seq 100); do
  kill -0 "$script_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$script_pid" 2>/dev/null && fail "kelvora did not end within 10 s of SIGINT"
wait "$script_pid" || true
script_pid=

status=$(cat "$work/status" 2>/dev/null || echo none)
[ "$status" = 130 ] || fail "exit status $status, expected 130"
cmp -s "$work/stty.before" "$work/stty.after" || fail "terminal settings changed"
brightest=$(identify -format '%[fx:maxima]' "$work/picture.png")
[ "$brightest" != 0 ] || fail "the picture is all black"
echo "smoke test passed"
