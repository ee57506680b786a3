#!/usr/bin/env bash
# Installs what is missing, checks the format of the sources (tools/check-format.sh), builds (Debug
# with AddressSanitizer and UBSan unless TALVENOR_BUILD_TYPE says otherwise), starts a private
# MariaDB server and runs every test.
# Extra arguments go to ctest (for example -R Ini). With TALVENOR_TEST_PROGRAM set (a path under
# the build folder), that one test program runs instead of ctest, in its own folder as ctest runs
# it, with the arguments as its own and TALVENOR_TEST_PROGRAM_SECONDS as its time limit: a long run
# that ctest's time-out for the program would cut (tools/station-day.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
# A tree that is not formatted fails at once, before the long build.
tools/check-format.sh
type=${TALVENOR_BUILD_TYPE:-Debug}
tools/build.sh "$type"

dbdir=$(mktemp -d /tmp/talvenor-testdb.XXXXXX)
pulsedir=$(mktemp -d /tmp/talvenor-testpulse.XXXXXX)
cleanup() {
  tools/test-pulse.sh stop "$pulsedir" || true; rm -rf "$pulsedir"
  tools/test-db.sh stop "$dbdir" || true; rm -rf "$dbdir"
}
trap cleanup EXIT
tools/test-db.sh start "$dbdir"
# shellcheck disable=SC1091
source "$dbdir/env"
# A private sound server for the audio tests; without it they skip (outside CI).
# shellcheck disable=SC1091
if tools/test-pulse.sh start "$pulsedir"; then source "$pulsedir/env"; fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen
# Brief libFuzzer runs of the parsers of outside data (list files, tags, waveform texts, ...), built
# in the Debug tree; only for the full suite, not when ctest arguments pick tests.
# They run before ctest so that ctest's summary closes the output; a failure still fails the run.
fuzz_status=0
if [[ $# -eq 0 && -z ${TALVENOR_TEST_PROGRAM:-} ]]; then
  tools/fuzz.sh "${TALVENOR_FUZZ_SECONDS:-10}" || fuzz_status=$?
fi

ctest_status=0
if [[ -n ${TALVENOR_TEST_PROGRAM:-} ]]; then
  program=$PWD/build/$type/$TALVENOR_TEST_PROGRAM
  (cd "$(dirname "$program")" && timeout "${TALVENOR_TEST_PROGRAM_SECONDS:-0}" "$program" "$@") || ctest_status=$?
  exit "$ctest_status"
fi
# The time-out only stops a hang. Each test does a fixed amount of work, which on a machine busy
# with other work takes several times as long as at rest: the kill tests' rounds took 59-158 s at a
# load of three times the cores and over 300 s at five.
ctest --test-dir "build/$type" --output-on-failure -j "${TALVENOR_JOBS:-$(nproc)}" --timeout 900 "$@" ||
  ctest_status=$?
if ((fuzz_status != 0)); then
  echo "run-tests: the fuzz run failed (exit $fuzz_status); see the output above" >&2
  exit "$fuzz_status"
fi
exit "$ctest_status"
