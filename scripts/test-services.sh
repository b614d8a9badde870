#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts the services the end-to-end tests need on a headless machine, and stops
# them again:
#   - an X server (Xvfb, 1600x1000x24, no TCP, no access control) on a free display
#   - a PulseAudio daemon with a null sink "brivano_null" as the default sink
#
#   eval "$(scripts/test-services.sh start)"   # exports DISPLAY, PULSE_SERVER, ...
#   scripts/test-services.sh stop              # stops what start started
#
# start reuses what is already there: a reachable $DISPLAY, and a PulseAudio
# server (PULSE_SERVER) that already has the null sink. Everything start creates
# lives in one state directory, exported as BRIVANO_SERVICES; stop takes it from
# that variable or from its second argument and ends only the processes recorded
# there. BRIVANO_DISPLAY_BASE (default 93) is the first display number tried;
# BRIVANO_PULSE_LOG_LEVEL (e.g. debug) sets the sound server's log level, its
# log being $BRIVANO_SERVICES/pulse.log.
set -euo pipefail

die() {
  echo "test-services: $*" >&2
  exit 1
}

display_works() { [[ -n "${1:-}" ]] && DISPLAY="$1" xdpyinfo >/dev/null 2>&1; }

pulse_has_sink() {
  [[ -n "${PULSE_SERVER:-}" ]] &&
    pactl list short sinks 2>/dev/null | awk '{print $2}' | grep -qx brivano_null
}

start_xvfb() {
  local state=$1 n=${BRIVANO_DISPLAY_BASE:-93} last
  last=$((n + 100))
  for (( ; n < last; n++)); do
    [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
    Xvfb ":$n" -screen 0 1600x1000x24 -nolisten tcp -ac -noreset \
      >"$state/xvfb.log" 2>&1 </dev/null &
    echo $! >"$state/xvfb.pid"
    local i
    # A first start on a busy machine can take many seconds: the bound is
    # generous, and a server that died is seen at once.
    for ((i = 0; i < 300; i++)); do
      if display_works ":$n"; then
        echo ":$n" >"$state/display"
        return 0
      fi
      kill -0 "$(cat "$state/xvfb.pid")" 2>/dev/null || break
      sleep 0.1
    done
    # Lost a race for this number (or the server died): try the next one.
    kill "$(cat "$state/xvfb.pid")" 2>/dev/null || true
    rm -f "$state/xvfb.pid"
  done
  die "no free display for Xvfb (see $state/xvfb.log)"
}

start_pulse() {
  local state=$1
  mkdir -p "$state/pulse-runtime" "$state/pulse-home"
  chmod 700 "$state/pulse-runtime"
  # Root is refused unless told otherwise, and a per-user daemon wants its own
  # runtime and config directories: keep both inside the state directory.
  XDG_RUNTIME_DIR="$state/pulse-runtime" HOME="$state/pulse-home" \
    pulseaudio --daemonize=no --exit-idle-time=-1 --system=false --disallow-exit \
    ${BRIVANO_PULSE_LOG_LEVEL:+--log-level="$BRIVANO_PULSE_LOG_LEVEL"} \
    --disallow-module-loading=no -n \
    --load="module-null-sink sink_name=brivano_null rate=48000" \
    --load="module-native-protocol-unix socket=$state/pulse-runtime/native auth-anonymous=1" \
    >"$state/pulse.log" 2>&1 </dev/null &
  echo $! >"$state/pulse.pid"
  local i server="unix:$state/pulse-runtime/native"
  for ((i = 0; i < 300; i++)); do
    if PULSE_SERVER="$server" pactl set-default-sink brivano_null 2>/dev/null; then
      echo "$server" >"$state/pulse-server"
      return 0
    fi
    kill -0 "$(cat "$state/pulse.pid")" 2>/dev/null || break
    sleep 0.1
  done
  die "PulseAudio did not start within 30 s (see $state/pulse.log)"
}

stop_pid_file() {
  local f=$1 pid i
  [[ -f "$f" ]] || return 0
  pid=$(cat "$f")
  if kill "$pid" 2>/dev/null; then
    for ((i = 0; i < 50; i++)); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null || true
  fi
  rm -f "$f"
}

cmd_start() {
  for tool in Xvfb xdpyinfo pulseaudio pactl; do
    command -v "$tool" >/dev/null || die "$tool is missing (run scripts/setup.sh --test)"
  done
  local state display server
  state=$(mktemp -d /tmp/brivano-services.XXXXXX)
  if display_works "${DISPLAY:-}"; then
    display=$DISPLAY
  else
    start_xvfb "$state"
    display=$(cat "$state/display")
  fi
  if pulse_has_sink; then
    server=$PULSE_SERVER
  else
    start_pulse "$state"
    server=$(cat "$state/pulse-server")
  fi
  echo "export BRIVANO_SERVICES=$state"
  echo "export DISPLAY=$display"
  echo "export PULSE_SERVER=$server"
  echo "export PULSE_SINK=brivano_null"
}

cmd_stop() {
  local state=${1:-${BRIVANO_SERVICES:-}}
  [[ -n "$state" ]] || die "stop: no state directory (BRIVANO_SERVICES is unset)"
  [[ -d "$state" ]] || return 0
  [[ "$state" == /tmp/brivano-services.* ]] || die "stop: $state is not a state directory"
  stop_pid_file "$state/pulse.pid"
  stop_pid_file "$state/xvfb.pid"
  rm -rf "$state"
}

case "${1:-}" in
  start) cmd_start ;;
  stop) cmd_stop "${2:-}" ;;
  *)
    echo "usage: $0 start | stop [STATE_DIR]" >&2
    exit 2
    ;;
esac
