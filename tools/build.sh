#!/usr/bin/env bash
# Configures and builds one build type into build/<type>: Debug (sanitizers) or Release.
#   build.sh [Debug|Release] [extra cmake -D options...]
set -euo pipefail
cd "$(dirname "$0")/.."
type=${1:-Debug}; shift || true
jobs=${TALVENOR_JOBS:-$(nproc)}
# A merge can bring a header that gained Q_OBJECT without touching what automoc watches;
# dropping its stamps makes it look at every header again (cheap next to a compile).
find "build/$type" \( -path '*_autogen/timestamp' -o -path '*_autogen.dir/ParseCache.txt' \) \
  -delete 2>/dev/null || true
cmake -S . -B "build/$type" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@" >/dev/null
cmake --build "build/$type" -j "$jobs"
