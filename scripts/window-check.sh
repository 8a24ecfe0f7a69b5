#!/usr/bin/env bash
# Plays the presentation as a desktop user's program would, in a window under
# Xvfb with its sound on a private sound server's null sink and the machine
# busy, and prints what a user would notice: sound inserted against the
# capture runner's (gaps, counted sample for sample), how far each picture is
# from its sound (A/V skew), CPU per thread group, peak memory, and what
# kelvora wrote and how it ended.
#
#   bash scripts/window-check.sh [--ci]
#
# WINDOW_CHECK_SERVERS  the sound paths to run, of
#                         pulseaudio       SDL's PulseAudio driver on PulseAudio
#                         pipewire-pulse   SDL's PulseAudio driver on PipeWire's
#                                          pulse server
#                         pipewire-native  SDL's PipeWire driver
#                       default: those this machine has (PipeWire's two where
#                       pipewire-pulse is installed, else PulseAudio)
# WINDOW_CHECK_RUNS     runs per path (default 1), each on a fresh server
# WINDOW_CHECK_SECONDS  stop each run (SIGINT) after this many seconds; default:
#                       the whole run, which ends by itself
# WINDOW_CHECK_LOAD     busy processes per core during the runs: 0, 1
#                       (default) or 2
# WINDOW_CHECK_KEEP     a folder to keep the recordings and logs in
# WINDOW_CHECK_DISPLAY  the X display number for Xvfb (default: a free one)
# --ci                  exit 1 when a run inserted a gap of 20 ms or more or
#                       switched its sound off
#
# kelvora runs as a user's program: as root, without the right to raise its
# threads' priority. The sound is recorded from the sink's monitor: on
# PulseAudio by av_probe at the sink's clock (the sink does not rewind, so the
# monitor holds exactly what was played); on PipeWire by pw_recorder through
# PipeWire's own API, at each graph cycle's clock, with the graph at 44100 Hz,
# so the recording is the capture's sound to the sample but for what was
# inserted. The window's pictures are grabbed by av_probe every 2 ms.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
ci=
[ "${1:-}" = --ci ] && ci=--ci
seconds=${WINDOW_CHECK_SECONDS:-}
load=${WINDOW_CHECK_LOAD:-1}
runs=${WINDOW_CHECK_RUNS:-1}
case $load in 0 | 1 | 2) ;; *) echo "window check: WINDOW_CHECK_LOAD is 0, 1 or 2"; exit 2 ;; esac

bash scripts/install-packages.sh window-check
source scripts/sound_server.sh

available=" $(sound_server_kinds) "
if [ -n "${WINDOW_CHECK_SERVERS:-}" ]; then
  servers=$WINDOW_CHECK_SERVERS
elif [[ $available == *" pipewire "* ]]; then
  servers="pipewire-pulse pipewire-native"
else
  servers=pulseaudio
fi
for path in $servers; do
  case $path in
    pulseaudio) need=pulseaudio ;;
    pipewire-pulse | pipewire-native) need=pipewire ;;
    *) echo "window check: no such sound path: $path"; exit 2 ;;
  esac
  [[ $available == *" $need "* ]] || { echo "window check: $path needs $need, not installed"; exit 2; }
done

jobs=$(nproc)
((jobs > 8)) && jobs=8
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVORA_TESTS=OFF -DKELVORA_BENCHMARKS=OFF >/dev/null
targets=(kelvora kelvora_assets capture_runner av_probe)
[[ $servers == *pipewire* ]] && targets+=(pw_recorder)
cmake --build build -j"$jobs" --target "${targets[@]}" >/dev/null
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
  sound_server_stop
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
if [ -n "${WINDOW_CHECK_DISPLAY:-}" ]; then
  echo "$WINDOW_CHECK_DISPLAY" >"$work/display"
  Xvfb ":$WINDOW_CHECK_DISPLAY" -screen 0 1024x768x24 -nolisten tcp 2>"$work/xvfb.log" &
  pids+=($!)
  for _ in $(seq 100); do
    [ -S "/tmp/.X11-unix/X$WINDOW_CHECK_DISPLAY" ] && break
    sleep 0.1
  done
  [ -S "/tmp/.X11-unix/X$WINDOW_CHECK_DISPLAY" ] || { echo "window check: Xvfb did not start"; exit 1; }
else
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  pids+=($!)
  for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
  done
  [ -s "$work/display" ] || { echo "window check: Xvfb did not start"; exit 1; }
fi
export DISPLAY=":$(cat "$work/display")"

probe=(build/tools/av_probe/av_probe)
recorder=(build/tools/pw_recorder/pw_recorder)
# The probe's times are the measure: given the means, it runs ahead of the
# load. The recorder is a node of PipeWire's graph: late, it would lose a
# cycle's sound, so it runs just below the server's own threads (88).
if chrt -f 1 true 2>/dev/null; then
  probe=(chrt -f 1 "${probe[@]}")
  recorder=(chrt -f 70 "${recorder[@]}")
fi
# kelvora as a user's program: as root, without the right to raise priority.
unprivileged=()
[ "$(id -u)" = 0 ] && unprivileged=(setpriv --bounding-set -sys_nice --inh-caps -sys_nice)

# One run: a fresh server, kelvora on a pseudo-terminal in the assets folder,
# answered "5", its window and sink recorded, its threads sampled.
run() {
  local path=$1 dir=$2 driver=pulseaudio kind=pulseaudio
  case $path in
    pipewire-pulse) kind=pipewire ;;
    pipewire-native) kind=pipewire driver=pipewire ;;
  esac
  mkdir -p "$dir/probe" "$dir/recording"
  sound_server_start "$kind" "$dir/server" || exit 1
  if [ "$kind" = pipewire ]; then
    "${recorder[@]}" --out "$dir/recording" --sink "$SOUND_SERVER_SINK" &
    local recorder_pid=$!
    pids+=("$recorder_pid")
    "${probe[@]}" --out "$dir/probe" --no-sound &
  else
    rmdir "$dir/recording"
    "${probe[@]}" --out "$dir/probe" --source "$SOUND_SERVER_SINK.monitor" &
  fi
  local probe_pid=$!
  pids+=("$probe_pid")

  cat >"$dir/inner.sh" <<INNER
cd "$root/build/assets"
stty -g >"$dir/stty.before"
SDL_AUDIODRIVER=$driver ${unprivileged[*]} bash -c 'echo \$\$ >"\$1"; exec "\$2"' _ "$dir/pid" "$root/build/src/host/kelvora"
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
  printf 5 >&4
  local pid
  pid=$(cat "$dir/pid")
  grep -E '^Cap(Eff|Bnd)' "/proc/$pid/status" >"$dir/capabilities" 2>/dev/null || true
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
  if [ "$kind" = pipewire ]; then
    kill "$recorder_pid"
    wait "$recorder_pid" ||
      echo "window check: the recorder reported a fault (see $dir/recording/events.txt)"
    forget "$recorder_pid"
  fi
  sound_server_stop
}

# On PipeWire, first the recorder's clock against PipeWire's own: clicks
# played into the sink, each where PipeWire says it is played.
clock_status=0
if [[ $servers == *pipewire* ]]; then
  mkdir -p "$work/clock-check/recording"
  sound_server_start pipewire "$work/clock-check/server" || exit 1
  "${recorder[@]}" --out "$work/clock-check/recording" --click &
  pids+=($!)
  sleep 3
  kill "${pids[-1]}"
  wait "${pids[-1]}" || true
  forget "${pids[-1]}"
  sound_server_stop
  "$python" scripts/window_check.py clicks "$work/clock-check/recording" || clock_status=1
fi

stress_pid=
if ((load > 0)); then
  # A safety net: the load ends by itself even if this script is killed hard.
  count=0
  for _ in $servers; do count=$((count + runs)); done
  stress-ng --cpu $(($(nproc) * load)) --timeout $((count * (${seconds:-400} + 60) + 120)) \
    --quiet &
  stress_pid=$!
  pids+=("$stress_pid")
fi

run_dirs=()
for path in $servers; do
  for n in $(seq "$runs"); do
    echo "window check: $path, run $n of $runs"
    run "$path" "$work/$path-$n"
    run_dirs+=("$path-$n")
  done
done

if [ -n "$stress_pid" ]; then
  kill "$stress_pid"
  wait "$stress_pid" 2>/dev/null || true
  forget "$stress_pid"
fi

echo "window check: kelvora in a window under Xvfb, unprivileged, private sound servers," \
  "$( ((load > 0)) && echo "$(($(nproc) * load)) busy processes ($load per core)" || echo "no other load")," \
  "$([ -n "$seconds" ] && echo "$seconds s a run" || echo "whole runs")"
status=$clock_status
for name in "${run_dirs[@]}"; do
  "$python" scripts/window_check.py report "$work/capture" "$work/$name" "$name" $ci || status=1
done
"$python" scripts/window_check.py summary "$work" "${run_dirs[@]}"
exit $status
