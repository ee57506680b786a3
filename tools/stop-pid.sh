#!/usr/bin/env bash
# Stops the process whose id PIDFILE holds: TERM, then up to SECONDS (default 30) for it to end,
# then KILL. Nothing happens without the file or the process.
#   stop-pid.sh PIDFILE [SECONDS]
set -euo pipefail
pidfile=${1:?usage: stop-pid.sh PIDFILE [SECONDS]}; seconds=${2:-30}
[[ -f $pidfile ]] || exit 0
pid=$(cat "$pidfile")
kill "$pid" 2>/dev/null || exit 0
for _ in $(seq 1 $((seconds * 10))); do kill -0 "$pid" 2>/dev/null || exit 0; sleep 0.1; done
kill -9 "$pid" 2>/dev/null || true
