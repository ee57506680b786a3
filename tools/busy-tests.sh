#!/usr/bin/env bash
# Runs the test command with the machine kept busy: twice as many busy loops as cores, at the
# priority the tests run at (the loops inherit this script's nice level, as the tests do), so that
# a test that decides by the wall clock shows itself. Arguments go to tools/run-tests.sh. Each run
# prints its time and the load averages at its end; under taskset the cores are those allowed.
#   TALVENOR_BUSY_LOOPS  busy loops (default: twice the cores)
#   TALVENOR_BUSY_RUNS   runs in a row, each of which must pass (default 3)
set -euo pipefail
cd "$(dirname "$0")/.."
loops=${TALVENOR_BUSY_LOOPS:-$((2 * $(nproc)))}
runs=${TALVENOR_BUSY_RUNS:-3}
type=${TALVENOR_BUILD_TYPE:-Debug}
# Set-up, build and the listing of every test program's cases first, without the load: the load
# is for the tests. ctest lists a program's cases when it reads the tree (-N runs nothing else),
# and again after every configure, which rewrites each program's listing script; so the runs
# beside the loads do not build (TALVENOR_BUILT=1 makes tools/build.sh a no-op), or ctest would
# spend them listing some 170 sanitizer builds one after another.
tools/setup.sh
tools/build.sh "$type"
SECONDS=0
listed=$(QT_QPA_PLATFORM=offscreen ctest --test-dir "build/$type" -N | sed -n 's/^Total Tests: //p')
echo "busy-tests: $listed tests listed in ${SECONDS} s" >&2
export TALVENOR_BUILT=1

pids=()
stop_loops() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap stop_loops EXIT
for ((i = 0; i < loops; ++i)); do
  (while :; do :; done) &
  pids+=($!)
done
for ((run = 1; run <= runs; ++run)); do
  echo "busy-tests: run $run of $runs beside $loops busy loops" >&2
  SECONDS=0
  tools/run-tests.sh "$@" || { echo "busy-tests: run $run of $runs failed after ${SECONDS} s" >&2; exit 1; }
  echo "busy-tests: run $run of $runs passed in ${SECONDS} s; load averages $(cut -d' ' -f1-3 /proc/loadavg)" >&2
done
echo "busy-tests: $runs runs in a row passed beside $loops busy loops" >&2
