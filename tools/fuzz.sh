#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (ASan+UBSan) in build/fuzz and runs each one
# briefly on its seed corpus in fuzz/corpus/<name>/. New inputs go to build/fuzz/corpus/, crash
# inputs to build/fuzz/artifacts/. A finding fails the script.
#   fuzz.sh [seconds per target, default 10]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
jobs=${TALVENOR_JOBS:-$(nproc)}
out=build/fuzz
# Line tables are all a finding's stack trace needs: the objects, which every one of the static
# links reads, come out about a third smaller than with full debug information.
cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS_DEBUG=-gline-tables-only -DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only \
  -DTALVENOR_FUZZ=ON -DTALVENOR_TESTS=OFF -DTALVENOR_BENCHMARKS=OFF -DTALVENOR_LIBRARY_TYPE=STATIC >/dev/null
targets=()
for src in fuzz/fuzz_*.cpp; do targets+=("$(basename "$src" .cpp)"); done
cmake --build "$out" -j "$jobs" --target "${targets[@]}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
mkdir -p "$out/artifacts"
for t in "${targets[@]}"; do
  seeds=fuzz/corpus/${t#fuzz_}
  work=$out/corpus/${t#fuzz_}
  mkdir -p "$work"
  echo "fuzz: $t for ${seconds}s"
  # One worker, bounded input size and memory: steady on a 2-core CI machine.
  "$out/fuzz/$t" -max_total_time="$seconds" -max_len=4096 -rss_limit_mb=2048 -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$out/artifacts/$t-" "$work" "$seeds" 2>&1 | tail -n 12
  test "${PIPESTATUS[0]}" -eq 0
done
