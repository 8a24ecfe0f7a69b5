# shellcheck shell=bash disable=SC2154  # root and work are the caller's
# kelvora started as a user starts it, for the smoke tests (sourced by
# scripts/smoke-test.sh and scripts/wayland-smoke.sh): through script(1) on a
# pseudo-terminal of its own, in the assets folder, with the terminal's
# settings written down before and after the run. Needs $root (the checkout),
# $work (a scratch folder) and a fail function; sets script_pid, which the
# caller's cleanup ends, and keeps the keys' pipe open on fd 4.
#
#   terminal_run_start [ENV-ARG...]   starts kelvora under `env ENV-ARG...`
#                                     (none: as it is) and answers the port
#                                     prompt with "5"
#   terminal_run_check_running WHAT   sets kelvora_pid; fails unless kelvora
#                                     started and still runs ("kelvora ended
#                                     before WHAT")
#   terminal_run_check_end STATUS WHAT
#                                     waits up to 10 s for the end, then fails
#                                     unless the exit status is STATUS and the
#                                     terminal's settings are as found

terminal_run_start() {
  local environment=
  (($# == 0)) || environment="env $(printf '%q ' "$@")"
  # What runs on the pseudo-terminal: the terminal's settings before and
  # after, kelvora's process id and exit status.
  cat >"$work/inner.sh" <<INNER
cd "$root/build/assets"
stty -g >"$work/stty.before"
$environment bash -c 'echo \$\$ >"\$1"; exec "\$2"' _ "$work/pid" "$root/build/src/host/kelvora"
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
}

terminal_run_check_running() {
  [ -s "$work/pid" ] || fail "kelvora did not start"
  kelvora_pid=$(cat "$work/pid")
  kill -0 "$kelvora_pid" 2>/dev/null || fail "kelvora ended before $1"
}

terminal_run_check_end() {
  for _ in $(seq 100); do
    kill -0 "$script_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$script_pid" 2>/dev/null && fail "kelvora did not end within 10 s of $2"
  wait "$script_pid" || true
  script_pid=

  local status
  status=$(cat "$work/status" 2>/dev/null || echo none)
  [ "$status" = "$1" ] || fail "exit status $status, expected $1"
  cmp -s "$work/stty.before" "$work/stty.after" || fail "terminal settings changed"
}
