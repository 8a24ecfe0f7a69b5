#!/usr/bin/env bash
# Smoke test of the real host: kelvora in a virtual X display with its sound
# on a private sound server's null sink (PipeWire's pulse server where it is
# installed, else PulseAudio; scripts/sound_server.sh), started from a
# pseudo-terminal in the assets folder, answered "5" at the prompt, left to
# run about ten seconds, photographed and stopped with SIGINT. Passes when it
# ended with status 130, left the terminal's settings as it found them,
# showed a picture that is not all black and played sound (the sink's
# monitor, recorded, is not all silence). Skipped (status 0) where no virtual
# display can be started; SDL's dummy audio device (and no sound check) where
# no sound server is installed. SMOKE_TEST_SERVER=pipewire, pulseaudio or
# an empty value (the dummy device) chooses instead.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/install-packages.sh smoke

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVORA_TESTS=OFF -DKELVORA_BENCHMARKS=OFF \
      -DKELVORA_WERROR="${KELVORA_WERROR:-OFF}" >/dev/null
cmake --build build -j"$(nproc)" --target kelvora kelvora_assets >/dev/null

source scripts/sound_server.sh
source scripts/terminal_run.sh
work=$(mktemp -d)
xvfb_pid=
script_pid=
record_pid=
cleanup() {
  exec 4>&- 2>/dev/null || true
  [ -n "$script_pid" ] && kill "$script_pid" 2>/dev/null || true
  [ -n "$record_pid" ] && kill "$record_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  sound_server_stop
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
# The sound: SDL picks its driver as on a desktop and finds the private
# server through PULSE_SERVER; the sink's monitor is recorded.
read -r kind _ <<<"$(sound_server_kinds)"
kind=${SMOKE_TEST_SERVER-$kind}
if [ -n "$kind" ]; then
  sound_server_start "$kind" "$work/sound" || fail "the private $kind server did not start"
  if [ "$kind" = pipewire ]; then
    pw-record --target "$SOUND_SERVER_SINK" -P '{ stream.capture.sink = true }' --rate 44100 \
      --channels 2 --format s16 "$work/sound.wav" 2>"$work/record.log" &
  else
    parec --device="$SOUND_SERVER_SINK.monitor" --format=s16le --rate=44100 --channels=2 \
      --file-format=wav "$work/sound.wav" 2>"$work/record.log" &
  fi
  record_pid=$!
else
  echo "smoke test: no sound server installed, so SDL's dummy audio and no sound check"
  export SDL_AUDIODRIVER=dummy
fi

terminal_run_start

sleep 10
terminal_run_check_running "it was stopped"
import -window root "$work/picture.png" || fail "no picture of the screen"
kill -INT "$kelvora_pid"

terminal_run_check_end 130 SIGINT
brightest=$(identify -format '%[fx:maxima]' "$work/picture.png")
[ "$brightest" != 0 ] || fail "the picture is all black"
if [ -n "$record_pid" ]; then
  sleep 1
  kill "$record_pid"
  wait "$record_pid" 2>/dev/null || true
  record_pid=
  # At least a second's worth of bytes that are not silence.
  sounding=$(tr -d '\0' <"$work/sound.wav" | wc -c)
  ((sounding >= 44100 * 4)) ||
    fail "no sound reached the $kind server's sink ($sounding bytes of sound)"
  echo "smoke test: $((sounding / 44100 / 4)) s worth of sound bytes recorded from a private $kind server"
fi
echo "smoke test passed"
