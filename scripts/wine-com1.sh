#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# COM1 of the Wine test runs (scripts/wine-tests.sh): a pseudo-terminal at
# STATE/com1 whose bytes are appended to STATE/received-from-port.
#
#   wine-com1.sh STATE start     makes it (the bytes file starts empty)
#   wine-com1.sh STATE restart   kills it, as a board that drops off USB, and
#                                makes a new one at the same link, as the board
#                                that comes back under the same COM name; the
#                                bytes go on into the same file
#   wine-com1.sh STATE stty ARGS runs stty ARGS on it, its output in
#                                STATE/com1-stty
#   wine-com1.sh STATE hold      another program holds it (TIOCEXCL) until
#   wine-com1.sh STATE release   this
#   wine-com1.sh STATE stop      kills it
#
# The Windows tests run all but start and stop themselves, as a Unix program
# that Wine starts but cannot wait for: each command ends by writing its name
# and exit status to STATE/com1-done.
set -euo pipefail
state=$1 command=$2
shift 2
trap 'echo "$command $?" >"$state/com1-done"' EXIT

# end_all FILE: ends the processes listed in FILE and waits until they are
# gone (they are no children of this run when a test asks).
end_all() {
  local pid
  [[ -f "$1" ]] || return 0
  while read -r pid; do
    kill "$pid" 2>/dev/null || true
    while kill -0 "$pid" 2>/dev/null; do sleep 0.02; done
  done <"$1"
  rm -f "$1"
}

stop() {
  end_all "$state/com1-holder.pid"
  end_all "$state/com1.pids"
  rm -f "$state/com1"
}

# The holder lifts its hold on the way out, since the terminal outlives it.
hold() {
  local i
  perl -e '
    open(my $port, "+<", $ARGV[0]) or die "open: $!";
    sub release { ioctl($port, 0x540D, 0); exit 0 }
    $SIG{TERM} = \&release;
    ioctl($port, 0x540C, 0) or die "TIOCEXCL: $!";
    $| = 1;
    print "held\n";
    sleep;' "$state/com1" </dev/null >"$state/com1-holder.out" 2>&1 &
  echo $! >"$state/com1-holder.pid"
  for ((i = 0; i < 500; i++)); do
    [[ "$(cat "$state/com1-holder.out")" == held ]] && return 0
    sleep 0.02
  done
  echo "wine-com1: the holder does not hold COM1: $(cat "$state/com1-holder.out")" >&2
  exit 1
}

start() {
  local i
  socat -u "pty,raw,echo=0,link=$state/com1" "OPEN:$state/received-from-port,creat,append" \
    </dev/null >/dev/null 2>>"$state/com1.log" &
  echo $! >>"$state/com1.pids"
  for ((i = 0; i < 500; i++)); do [[ -e "$state/com1" ]] && break; sleep 0.02; done
  [[ -e "$state/com1" ]] || { echo "wine-com1: no pseudo-terminal at $state/com1 after 10 s (log: $state/com1.log)" >&2; exit 1; }
  # Held open here, so the pseudo-terminal outlives each program that closes it.
  sleep infinity <>"$state/com1" >/dev/null 2>&1 &
  echo $! >>"$state/com1.pids"
}

case $command in
  start)
    : >"$state/received-from-port"
    start
    ;;
  restart)
    stop
    start
    ;;
  stty) stty -F "$state/com1" "$@" >"$state/com1-stty" 2>&1 ;;
  hold) hold ;;
  release) end_all "$state/com1-holder.pid" ;;
  stop) stop ;;
  *)
    echo "usage: wine-com1.sh STATE start|restart|stty|hold|release|stop [ARGS]" >&2
    exit 2
    ;;
esac
