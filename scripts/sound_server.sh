# shellcheck shell=bash
# A private sound server for the checks that record kelvora's sound (sourced
# by scripts/window-check.sh and scripts/smoke-test.sh). It is reached only
# through its own sockets in a folder of its own, never touches a sound server
# that already runs on the machine, and ends only the processes it started,
# by their ids.
#
#   sound_server_kinds            the kinds this machine can start, best first:
#                                 "pipewire" where pipewire, pipewire-pulse and
#                                 wireplumber are installed, "pulseaudio" where
#                                 the pulseaudio server is
#   sound_server_start KIND DIR   starts one (KIND pipewire or pulseaudio) with
#                                 its folders under DIR and a null sink at
#                                 44100 Hz stereo; exports what clients need
#                                 (PULSE_SERVER, PULSE_SINK, and on PipeWire
#                                 PIPEWIRE_RUNTIME_DIR and PIPEWIRE_REMOTE) and
#                                 sets SOUND_SERVER_SINK to the sink's name
#   sound_server_stop             ends what sound_server_start started
#
# PipeWire runs as a desktop runs it: pipewire, wireplumber and
# pipewire-pulse, with a session bus of their own and the graph's clock at
# 44100 Hz, so that sound at that rate passes through unresampled. WirePlumber
# is kept off the machine's devices (sound cards, cameras, Bluetooth): the
# private server has the null sink only.

SOUND_SERVER_SINK=kelvora_check
sound_server_pids=()

sound_server_kinds() {
  local kinds=()
  if command -v pipewire >/dev/null && command -v pipewire-pulse >/dev/null &&
     command -v wireplumber >/dev/null && command -v dbus-daemon >/dev/null; then
    kinds+=(pipewire)
  fi
  command -v pulseaudio >/dev/null && kinds+=(pulseaudio)
  echo "${kinds[@]}"
}

# Waits up to `tenths` tenths of a second for a command to succeed.
sound_server_wait() {
  local tenths=$1
  shift
  local _
  for _ in $(seq "$tenths"); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  "$@" >/dev/null 2>&1
}

sound_server_started() {
  local pid
  for pid in "$@"; do
    sound_server_pids+=("$pid")
  done
}

sound_server_start_pulseaudio() {
  local dir=$1
  mkdir -p "$dir/runtime" "$dir/state" "$dir/home"
  chmod 700 "$dir/runtime"
  export PULSE_RUNTIME_PATH=$dir/runtime PULSE_STATE_PATH=$dir/state
  export PULSE_SERVER=unix:$dir/native
  # norewinds: the monitor then holds exactly what was played.
  HOME=$dir/home pulseaudio -n --daemonize=no --exit-idle-time=-1 --system=false \
    --use-pid-file=false --disallow-exit --log-level=error \
    -L "module-native-protocol-unix socket=$dir/native auth-anonymous=1" \
    -L "module-null-sink sink_name=$SOUND_SERVER_SINK rate=44100 channels=2 norewinds=1" \
    >"$dir/pulseaudio.log" 2>&1 &
  sound_server_started $!
  sound_server_wait 100 pactl info || {
    echo "sound server: PulseAudio did not start"
    cat "$dir/pulseaudio.log"
    return 1
  }
}

sound_server_start_pipewire() {
  local dir=$1
  local runtime=$dir/runtime config=$dir/config
  mkdir -p "$runtime" "$config/pipewire/pipewire.conf.d" "$config/wireplumber/main.lua.d" \
    "$config/wireplumber/bluetooth.lua.d" "$dir/state" "$dir/home"
  chmod 700 "$runtime"
  cat >"$config/pipewire/pipewire.conf.d/kelvora-check.conf" <<CONF
context.properties = {
    default.clock.rate          = 44100
    default.clock.allowed-rates = [ 44100 ]
}
context.objects = [
    { factory = adapter
        args = {
            factory.name     = support.null-audio-sink
            node.name        = "$SOUND_SERVER_SINK"
            node.description = "kelvora check"
            media.class      = Audio/Sink
            audio.rate       = 44100
            audio.channels   = 2
            audio.position   = [ FL FR ]
            priority.driver  = 2000
            priority.session = 2000
            object.linger    = true
        }
    }
]
CONF
  cat >"$config/wireplumber/main.lua.d/51-kelvora-check.lua" <<'LUA'
alsa_monitor.enabled = false
v4l2_monitor.enabled = false
libcamera_monitor.enabled = false
LUA
  cat >"$config/wireplumber/bluetooth.lua.d/51-kelvora-check.lua" <<'LUA'
bluez_monitor.enabled = false
LUA
  # The servers' own surroundings: everything of theirs lives under DIR.
  local server_env=(env -u DISPLAY -u WAYLAND_DISPLAY -u PULSE_SERVER -u PIPEWIRE_REMOTE
    HOME="$dir/home" XDG_RUNTIME_DIR="$runtime" PIPEWIRE_RUNTIME_DIR="$runtime"
    XDG_CONFIG_HOME="$config" XDG_STATE_HOME="$dir/state" XDG_DATA_HOME="$dir/home"
    DBUS_SESSION_BUS_ADDRESS="unix:path=$runtime/bus")
  "${server_env[@]}" dbus-daemon --config-file=/usr/share/dbus-1/session.conf \
    --address="unix:path=$runtime/bus" --fork --print-pid=1 >"$dir/dbus.pid" 2>"$dir/dbus.log"
  sound_server_started "$(cat "$dir/dbus.pid")"
  "${server_env[@]}" pipewire >"$dir/pipewire.log" 2>&1 &
  sound_server_started $!
  sound_server_wait 100 test -S "$runtime/pipewire-0" || {
    echo "sound server: PipeWire did not start"
    cat "$dir/pipewire.log"
    return 1
  }
  "${server_env[@]}" wireplumber >"$dir/wireplumber.log" 2>&1 &
  sound_server_started $!
  "${server_env[@]}" pipewire-pulse >"$dir/pipewire-pulse.log" 2>&1 &
  sound_server_started $!
  export PIPEWIRE_RUNTIME_DIR=$runtime PIPEWIRE_REMOTE=pipewire-0
  export PULSE_SERVER=unix:$runtime/pulse/native
  # Ready when WirePlumber has made the sink the default one (it then links
  # new streams to it) and the pulse server listens.
  sound_server_wait 150 bash -c "test -S '$runtime/pulse/native' &&
    pw-metadata -n default 0 default.audio.sink | grep -q '\"$SOUND_SERVER_SINK\"'" || {
    echo "sound server: PipeWire's sink or pulse server did not come up"
    tail -n 20 "$dir"/*.log
    return 1
  }
}

sound_server_start() {
  local kind=$1 dir=$2
  case $kind in
    pulseaudio) sound_server_start_pulseaudio "$dir" || return 1 ;;
    pipewire) sound_server_start_pipewire "$dir" || return 1 ;;
    *)
      echo "sound server: no such kind: $kind"
      return 1
      ;;
  esac
  export PULSE_SINK=$SOUND_SERVER_SINK
}

sound_server_stop() {
  local pid i
  # The last started goes first: the clients before the server and its bus.
  for ((i = ${#sound_server_pids[@]} - 1; i >= 0; i--)); do
    pid=${sound_server_pids[i]}
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${sound_server_pids[@]}"; do
    # The bus forked away from this shell: wait for it by polling.
    wait "$pid" 2>/dev/null ||
      for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  done
  sound_server_pids=()
  unset PULSE_SERVER PULSE_SINK PULSE_RUNTIME_PATH PULSE_STATE_PATH PIPEWIRE_RUNTIME_DIR \
    PIPEWIRE_REMOTE
}
