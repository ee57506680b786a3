#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ in the Debug tree (clang, ASan+UBSan, the tests' libraries)
# and runs each one briefly on its seed corpus in fuzz/corpus/<name>/. New inputs go to
# build/Debug/fuzz/corpus/, crash inputs to build/Debug/fuzz/artifacts/. A finding fails the script.
#   fuzz.sh [seconds per target, default 10]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
out=build/Debug/fuzz
targets=()
for src in fuzz/fuzz_*.cpp; do targets+=("$(basename "$src" .cpp)"); done
TALVENOR_BUILD_TARGETS=fuzz tools/build.sh Debug
if ! grep -q '^TALVENOR_FUZZ:BOOL=ON' build/Debug/CMakeCache.txt; then
  echo "fuzz: the Debug tree is not clang's with sanitizers (CXX=${CXX:-}); nothing was fuzzed" >&2
  exit 0
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
mkdir -p "$out/artifacts"
for t in "${targets[@]}"; do
  seeds=fuzz/corpus/${t#fuzz_}
  work=$out/corpus/${t#fuzz_}
  mkdir -p "$work"
  echo "fuzz: $t for ${seconds}s"
  # One worker, bounded input size and memory: steady on a 2-core CI machine.
  "$out/$t" -max_total_time="$seconds" -max_len=4096 -rss_limit_mb=2048 -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$out/artifacts/$t-" "$work" "$seeds" 2>&1 | tail -n 12
  test "${PIPESTATUS[0]}" -eq 0
done
