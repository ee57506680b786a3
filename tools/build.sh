#!/usr/bin/env bash
# Configures and builds one build type into build/<type>: Debug (sanitizers) or Release.
#   build.sh [Debug|Release] [extra cmake -D options...]
# Debug, the tests' build, is compiled by clang: it takes about half the time g++ does, which is
# what a test run on a small machine waits for, and the fuzz targets are built in the same tree.
# Release, the program itself and the benchmarks, is compiled by g++. CC and CXX choose otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
type=${1:-Debug}; shift || true
# Set by tools/busy-tests.sh once the tree is built and its tests listed: the test runs beside its
# busy loops neither build nor configure (a configure makes ctest list every test program again).
if [[ ${TALVENOR_BUILT:-} == 1 ]]; then exit 0; fi
jobs=${TALVENOR_JOBS:-$(nproc)}
dir=build/$type
if [[ $type == Debug ]]; then
  cc=${CC:-clang}; cxx=${CXX:-clang++}
else
  cc=${CC:-gcc}; cxx=${CXX:-g++}
fi
# CMake cannot change the compiler of a configured tree: start such a tree's configuration anew.
cached=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$dir/CMakeCache.txt" 2>/dev/null || true)
if [[ -n $cached && $(readlink -f "$cached") != $(readlink -f "$(command -v "$cxx")") ]]; then
  rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
fi
# A merge can bring a header that gained Q_OBJECT without touching what automoc watches;
# dropping its stamps makes it look at every header again (cheap next to a compile).
find "$dir" \( -path '*_autogen/timestamp' -o -path '*_autogen.dir/ParseCache.txt' \) \
  -delete 2>/dev/null || true
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" "$@" >/dev/null
# TALVENOR_BUILD_TARGETS names targets to build instead of everything.
read -r -a targets <<<"${TALVENOR_BUILD_TARGETS:-all}"
cmake --build "$dir" -j "$jobs" --target "${targets[@]}"
