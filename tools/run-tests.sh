#!/usr/bin/env bash
# Installs what is missing, builds (Debug with AddressSanitizer and UBSan unless
# TALVENOR_BUILD_TYPE says otherwise), starts a private MariaDB server and runs every test.
# Extra arguments go to ctest (for example -R Ini).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
type=${TALVENOR_BUILD_TYPE:-Debug}
tools/build.sh "$type"

dbdir=$(mktemp -d /tmp/talvenor-testdb.XXXXXX)
cleanup() { tools/test-db.sh stop "$dbdir" || true; rm -rf "$dbdir"; }
trap cleanup EXIT
tools/test-db.sh start "$dbdir"
# shellcheck disable=SC1091
source "$dbdir/env"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "build/$type" --output-on-failure -j "${TALVENOR_JOBS:-$(nproc)}" --timeout 300 "$@"

# Brief libFuzzer runs of the parsers of outside data (waveform texts, WAV INFO chunks), in their
# own clang build under build/fuzz; only for the full suite, not when ctest arguments pick tests.
if [[ $# -eq 0 ]]; then
  tools/fuzz.sh "${TALVENOR_FUZZ_SECONDS:-10}"
fi
