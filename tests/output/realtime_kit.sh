#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The sidetone's audio thread on a desktop: a user the kernel refuses real
# time to (nobody, RLIMIT_RTPRIO 0) gets it from the system's real-time kit.
# A private system bus with the real rtkit-daemon and polkitd on it; the
# probe plays a tone as nobody, and the audio thread's policy is read from
# /proc while the tone sounds. The cases: no bus, a bus without the kit, the
# kit without polkit (it refuses), the kit that grants, and the kit whose
# highest priority is below the sidetone's.
#   realtime_kit.sh PROBE
# Needs root (to start the daemons and drop to nobody) and a mount namespace
# (for polkit's rule); skips (77) without them.
set -euo pipefail
probe_built=$1

if [[ $(id -u) -ne 0 ]]; then
  echo "SKIP: the system's daemons start as root and the probe runs as nobody; run as root"
  exit 77
fi
if ! unshare -m true 2>/dev/null; then
  echo "SKIP: no mount namespace here, so polkit cannot be given the test's rule"
  exit 77
fi
rtkit=/usr/libexec/rtkit-daemon
polkitd=/usr/lib/polkit-1/polkitd
for need in "$rtkit" "$polkitd" "$(command -v dbus-daemon)" "$(command -v dbus-send)"; do
  [[ -x $need ]] || { echo "FAIL: $need is missing (bash scripts/setup.sh --test)"; exit 1; }
done

tmp=$(mktemp -d)
chmod 755 "$tmp"
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  for log in "$tmp"/*.log "$tmp"/logs/*; do [[ -f $log ]] && { echo "--- $log"; cat "$log"; }; done
  exit 1
}

# nobody must reach the probe, which may sit under a folder only root enters.
install -m 755 "$probe_built" "$tmp/probe"
install -d -o nobody -m 755 "$tmp/logs"

# The bus: a system bus of its own that lets everyone talk to everyone; the
# kit and polkit keep their own rules on who gets what.
cat >"$tmp/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$tmp/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_type="method_return"/>
    <allow send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="signal"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
  </policy>
</busconfig>
EOF
bus_address=unix:path=$tmp/bus
pids+=("$(dbus-daemon --config-file="$tmp/bus.conf" --fork --print-pid)")
export DBUS_SYSTEM_BUS_ADDRESS=$bus_address

# Waits until NAME is on the bus.
wait_for_name() {
  local i
  for ((i = 0; i < 100; i++)); do
    dbus-send --system --print-reply --dest=org.freedesktop.DBus / \
      org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q "boolean true" && return 0
    sleep 0.1
  done
  fail "$1 did not come onto the bus"
}

# The kit as the system starts it (its own user, chroot, canary), with these
# options. Its limits on its own resources include a file size of 0, so its
# log goes through a pipe.
rtkit_pid=
start_rtkit() {
  [[ -n $rtkit_pid ]] && { kill "$rtkit_pid"; wait "$rtkit_pid" 2>/dev/null || true; }
  "$rtkit" --stderr "$@" 2> >(cat >>"$tmp/rtkit.log") &
  rtkit_pid=$!
  pids+=("$rtkit_pid")
  wait_for_name org.freedesktop.RealtimeKit1
}

# polkit with one rule of the test's, in place of the desktop's session that
# makes its user "active": nobody may have real time. The rule is mounted over
# the system's rule folder in a mount namespace of polkitd's own, so the
# system's rules stay untouched.
start_polkit() {
  install -d -m 755 "$tmp/rules"
  cat >"$tmp/rules/50-realtime-kit-test.rules" <<'EOF'
polkit.addRule(function(action, subject) {
  if (action.id == "org.freedesktop.RealtimeKit1.acquire-real-time" && subject.user == "nobody")
    return polkit.Result.YES;
});
EOF
  chmod 644 "$tmp/rules/50-realtime-kit-test.rules"
  unshare -m sh -c "mount --bind '$tmp/rules' /etc/polkit-1/rules.d && exec '$polkitd' --no-debug" \
    >"$tmp/polkit.log" 2>&1 &
  pids+=("$!")
  wait_for_name org.freedesktop.PolicyKit1
}

# run_case NAME ADDRESS POLICY PRIORITY RTTIME TEXT [app]: the probe as nobody with
# the system bus at ADDRESS; while its tone sounds, the audio thread's policy
# (0 ordinary, 2 round-robin) and real-time priority, the process's
# RLIMIT_RTTIME ("unlimited" or µs) and the log's one line about the thread.
run_case() {
  local name=$1 address=$2 policy=$3 priority=$4 rttime=$5 text=$6 app=${7:-}
  local log="$tmp/logs/$name.log" pid tid stat fields limit lines
  echo "case: $name"
  coproc PROBE {
    DBUS_SYSTEM_BUS_ADDRESS=$address prlimit --rtprio=0:0 -- \
      setpriv --reuid=nobody --regid=nogroup --clear-groups --inh-caps=-all \
      "$tmp/probe" "$log" $app 2>"$tmp/probe-$name.log"
  }
  local probe_pid=$PROBE_PID
  read -r -t 20 pid tid <&"${PROBE[0]}" || fail "$name: the probe played no tone"
  stat=$(cat "/proc/$pid/task/$tid/stat") || fail "$name: no thread $tid in $pid"
  read -ra fields <<<"${stat##*) }"
  limit=$(awk '/^Max realtime timeout/ {print $4}' "/proc/$pid/limits")
  exec {PROBE[1]}>&-
  wait "$probe_pid" || fail "$name: the probe ended with $?"
  # Fields 40 and 41 of the thread's stat, counted from the state (field 3).
  [[ ${fields[38]} == "$policy" ]] || fail "$name: the audio thread's policy is ${fields[38]}, not $policy"
  [[ ${fields[37]} == "$priority" ]] ||
    fail "$name: the audio thread's real-time priority is ${fields[37]}, not $priority"
  [[ $limit == "$rttime" ]] || fail "$name: RLIMIT_RTTIME is $limit, not $rttime"
  grep -qF "$text" "$log" || fail "$name: the log does not say \"$text\""
  lines=$(grep -c "Sidotonens ljudtråd" "$log")
  [[ $lines == 1 ]] || fail "$name: $lines lines about the audio thread, not one"
  echo "  policy $policy, priority $priority, RLIMIT_RTTIME $limit: $(grep -o "Sidotonens ljudtråd.*" "$log")"
  [[ -s "$tmp/probe-$name.log" ]] && sed 's/^/  stderr: /' "$tmp/probe-$name.log"
  return 0
}

ordinary="Sidotonens ljudtråd går med vanlig prioritet: "
run_case no_bus "unix:path=$tmp/no-bus" 0 0 unlimited \
  "${ordinary}systemets meddelandebuss (D-Bus) svarar inte"
run_case no_kit "$bus_address" 0 0 unlimited "${ordinary}systemets realtidstjänst (rtkit) finns inte"
start_rtkit
# Without polkit the kit cannot learn whether the user may: it refuses. The
# limit was set on the way to it.
run_case kit_refuses "$bus_address" 0 0 200000 "${ordinary}systemets realtidstjänst sa nej ("
start_polkit
granted="Sidotonens ljudtråd går i realtid (prioritet 4) genom systemets realtidstjänst"
run_case kit_grants "$bus_address" 2 4 200000 "$granted"
# As in the window program: its Qt application on the thread that asks.
run_case kit_grants_qt_app "$bus_address" 2 4 200000 "$granted" app
# A kit that gives less than the sidetone asks for: its highest, and a limit
# of its own.
start_rtkit --max-realtime-priority=2 --rttime-usec-max=150000
run_case kit_lower "$bus_address" 2 2 150000 \
  "Sidotonens ljudtråd går i realtid (prioritet 2) genom systemets realtidstjänst"
echo "PASS"
