#!/usr/bin/env bash
# Plays the presentation as a user would, in a window under Xvfb with its sound
# on a PulseAudio null sink and the machine busy, and prints what a user would
# notice: sound inserted against the capture runner's (gaps), how far each
# picture is from its sound (A/V skew), CPU per thread group, peak memory, and
# what kelvora wrote and how it ended. Two runs: on a fresh sink, and on a sink
# that was just used by another client (such a sink starts with up to two
# seconds of latency).
#
#   bash scripts/window-check.sh [--ci]
#
# WINDOW_CHECK_SECONDS  stop each run (SIGINT) after this many seconds; default:
#                       the whole run, which ends by itself
# WINDOW_CHECK_LOAD     1 (default): one busy process per core during the runs;
#                       0: none
# WINDOW_CHECK_KEEP     a folder to keep the recordings and logs in
# --ci                  exit 1 when a run inserted a gap of 20 ms or more or
#                       switched its sound off
#
# The first run's sink does not rewind, so its monitor holds exactly what was
# played, at the sink's clock; the second is PulseAudio's default null sink,
# which rewinds: its monitor may also hold sound that was replaced before it
# was heard, and its clock reports jump, so its skew is only rough.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
ci=
[ "${1:-}" = --ci ] && ci=--ci
seconds=${WINDOW_CHECK_SECONDS:-}
load=${WINDOW_CHECK_LOAD:-1}

bash scripts/install-packages.sh window-check
jobs=$(nproc)
((jobs > 8)) && jobs=8
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs" --target kelvora kelvora_assets capture_runner av_probe >/dev/null
python=python3
[ -x /usr/bin/python3 ] && python=/usr/bin/python3

work=$(mktemp -d)
pids=()
cleanup() {
  exec 4>&- 2>/dev/null || true
  local pid
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  if [ -n "${WINDOW_CHECK_KEEP:-}" ]; then
    mkdir -p "$WINDOW_CHECK_KEEP" && cp -r "$work"/. "$WINDOW_CHECK_KEEP"/
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Forgets a process that has ended by itself.
forget() {
  local kept=() pid
  for pid in "${pids[@]}"; do
    [ "$pid" = "$1" ] || kept+=("$pid")
  done
  pids=("${kept[@]}")
}

# The reference: the same run headless in virtual time.
limit=()
[ -n "$seconds" ] && limit=(--limit $((seconds + 30)))
(cd build/assets && ../tools/capture_runner/capture_runner --out "$work/capture" --no-cue-frames \
   --frame-hashes "$work/capture/hashes.txt" "${limit[@]}" >/dev/null)

# The display.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || { echo "window check: Xvfb did not start"; exit 1; }
export DISPLAY=":$(cat "$work/display")"

# A sound server of our own, reached through its socket only: "fresh" does
# not rewind, "used" is the default null sink.
mkdir -p "$work/pulse/runtime" "$work/pulse/state" "$work/pulse/home"
chmod 700 "$work/pulse/runtime"
export PULSE_RUNTIME_PATH=$work/pulse/runtime PULSE_STATE_PATH=$work/pulse/state
export PULSE_SERVER=unix:$work/pulse/native
HOME=$work/pulse/home pulseaudio -n --daemonize=no --exit-idle-time=-1 --system=false \
  --use-pid-file=false --disallow-exit --log-level=error \
  -L "module-native-protocol-unix socket=$work/pulse/native auth-anonymous=1" \
  -L "module-null-sink sink_name=fresh rate=44100 channels=2 norewinds=1" \
  -L "module-null-sink sink_name=used rate=44100 channels=2" \
  >"$work/pulse.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  pactl info >/dev/null 2>&1 && break
  sleep 0.1
done
pactl info >/dev/null 2>&1 || { echo "window check: PulseAudio did not start"; cat "$work/pulse.log"; exit 1; }
export SDL_AUDIODRIVER=pulseaudio

probe=(build/tools/av_probe/av_probe)
# The probe's times are the measure: given the means, it runs ahead of the load.
chrt -f 1 true 2>/dev/null && probe=(chrt -f 1 "${probe[@]}")

# One run: kelvora on a pseudo-terminal in the assets folder, answered "5",
# its window and sink recorded, its threads sampled.
run() {
  local name=$1 sink=$2 dir=$work/$1
  mkdir -p "$dir/probe"
  "${probe[@]}" --out "$dir/probe" --source "$sink.monitor" &
  local probe_pid=$!
  pids+=("$probe_pid")

  cat >"$dir/inner.sh" <<INNER
cd "$root/build/assets"
stty -g >"$dir/stty.before"
PULSE_SINK=$sink bash -c 'echo \$\$ >"\$1"; exec "\$2"' _ "$dir/pid" "$root/build/src/host/kelvora"
echo \$? >"$dir/status"
stty -g >"$dir/stty.after"
INNER
  mkfifo "$dir/keys"
  script -q -e -c "bash $dir/inner.sh" /dev/null <"$dir/keys" >"$dir/terminal.log" 2>&1 &
  local script_pid=$!
  pids+=("$script_pid")
  exec 4>"$dir/keys"
  for _ in $(seq 300); do
    grep -q 'JuZt EnTeR 5' "$dir/terminal.log" 2>/dev/null && break
    sleep 0.1
  done
  grep -q 'JuZt EnTeR 5' "$dir/terminal.log" || { echo "window check: no port prompt"; exit 1; }
  if [ "$name" = used ]; then
    # Another client plays three seconds with a long buffer and leaves.
    head -c $((44100 * 4 * 3)) /dev/zero | pacat --device="$sink" --latency-msec=2000
  fi
  printf 5 >&4
  local pid
  pid=$(cat "$dir/pid")
  "$python" scripts/window_check.py cpu "$pid" "$dir/cpu.json" &
  local cpu_pid=$!
  pids+=("$cpu_pid")

  local waited=0
  while kill -0 "$script_pid" 2>/dev/null; do
    if [ -n "$seconds" ] && ((waited >= seconds * 10)); then
      kill -INT "$pid" 2>/dev/null || true
      local left=100
      while kill -0 "$script_pid" 2>/dev/null && ((left-- > 0)); do sleep 0.1; done
      break
    fi
    ((waited >= 6000)) && { kill -INT "$pid" 2>/dev/null || true; }
    sleep 0.1
    waited=$((waited + 1))
  done
  wait "$script_pid" || true
  forget "$script_pid"
  wait "$cpu_pid" || true
  forget "$cpu_pid"
  exec 4>&-
  # The sound's tail reaches the monitor within the sink's latency.
  sleep 2.5
  kill "$probe_pid"
  wait "$probe_pid" || echo "window check: the probe reported a fault (see $dir/probe/events.txt)"
  forget "$probe_pid"
}

stress_pid=
if [ "$load" = 1 ]; then
  # A safety net: the load ends by itself even if this script is killed hard.
  stress-ng --cpu "$(nproc)" --timeout $(( ${seconds:-400} * 2 + 120 )) --quiet &
  stress_pid=$!
  pids+=("$stress_pid")
fi

run fresh fresh
run used used

if [ -n "$stress_pid" ]; then
  kill "$stress_pid"
  wait "$stress_pid" 2>/dev/null || true
  forget "$stress_pid"
fi

echo "window check: kelvora in a window under Xvfb, PulseAudio null sinks," \
  "$([ "$load" = 1 ] && echo "$(nproc) busy processes" || echo "no other load")," \
  "$([ -n "$seconds" ] && echo "$seconds s a run" || echo "whole runs")"
status=0
"$python" scripts/window_check.py report "$work/capture" "$work/fresh" "fresh sink (no rewinds)" $ci ||
  status=1
"$python" scripts/window_check.py report "$work/capture" "$work/used" \
  "used sink (default null sink, rewinds; skew rough)" $ci || status=1
exit $status
