#!/usr/bin/env bash
# A private PulseAudio daemon in a folder of its own, for the audio tests.
#   test-pulse.sh start DIR  - start the daemon, write DIR/env (shell exports)
#   test-pulse.sh stop DIR   - stop the daemon started in DIR (by its process id)
# Devices: the sinks "out" (TestOut, the default) and "feed" (TestFeed), and the source "line"
# (TestLine, the default), which hears what is played into "feed". The daemon runs as the calling
# user (root too), listens only on DIR/native and never touches the user's own sound server.
set -euo pipefail

cmd=${1:-}; dir=${2:-}
[[ -n $cmd && -n $dir ]] || { echo "usage: $0 start|stop DIR" >&2; exit 2; }

case $cmd in
start)
  command -v pulseaudio >/dev/null || { echo "pulseaudio not found (run tools/setup.sh)" >&2; exit 1; }
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  mkdir -m 700 "$dir/run"; printf 'autospawn = no\n' > "$dir/client.conf"
  HOME=$dir XDG_RUNTIME_DIR=$dir/run PULSE_RUNTIME_PATH=$dir/run/pulse PULSE_STATE_PATH=$dir/state \
  PULSE_CONFIG_PATH=$dir/config pulseaudio -n --daemonize=no --exit-idle-time=-1 --realtime=no \
    --high-priority=no --log-target=file:$dir/pulse.log \
    --load="module-native-protocol-unix socket=$dir/native auth-anonymous=1" \
    --load="module-null-sink sink_name=out sink_properties=device.description=TestOut" \
    --load="module-null-sink sink_name=feed sink_properties=device.description=TestFeed" \
    --load="module-remap-source source_name=line master=feed.monitor source_properties=device.description=TestLine" \
    >/dev/null 2>&1 </dev/null & echo $! > "$dir/pulse.pid"
  export PULSE_SERVER=unix:$dir/native PULSE_CLIENTCONFIG=$dir/client.conf
  for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
  pactl info >/dev/null 2>&1 || { echo "the test sound server did not start:" >&2; tail -20 "$dir/pulse.log" >&2; exit 1; }
  pactl set-default-sink out 2>/dev/null; pactl set-default-source line 2>/dev/null
  cat >"$dir/env" <<ENV
export PULSE_SERVER=$PULSE_SERVER
export PULSE_CLIENTCONFIG=$PULSE_CLIENTCONFIG
export TALVENOR_TEST_PULSE=1
export TALVENOR_TEST_PULSE_PID=$(cat "$dir/pulse.pid")
ENV
  echo "test-pulse: PulseAudio on $PULSE_SERVER"
  ;;
stop)
  "$(dirname "$0")/stop-pid.sh" "$dir/pulse.pid" 5
  ;;
*) echo "usage: $0 start|stop DIR" >&2; exit 2 ;;
esac
