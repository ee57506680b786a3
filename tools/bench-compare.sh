#!/usr/bin/env bash
# One benchmark of two commits side by side, on one private server, old and new alternating.
#   bench-compare.sh BENCHMARK [old commit] [new commit] [pairs] [benchmark arguments...]
# Defaults: old "main", new "HEAD", 3 pairs. Each commit is taken out of git into a tree of its own,
# build/bench/<commit> (again only when missing), and its benchmarks are built there in Release
# (ccache shares the objects the trees have in common); the caller's tree and builds are not
# touched. Each tree builds its own benchmarks; with TALVENOR_BENCH_SAME=1 the old one gets the new
# commit's benchmarks/ folder laid over it, so that the measuring is the same and only the program
# differs (for a benchmark the old commit lacks; the old tree must offer what it calls). The pairs
# alternate, the one that goes first changing from pair to pair; each run's output is kept in
# build/bench/<benchmark>-<time>/ and its lines that give figures printed with the machine's load
# beside them.
# Environment: TALVENOR_JOBS (the builds'), TALVENOR_TEST_DB_BUFFER_POOL (the server's, default
# 1536M), TALVENOR_BENCH_LINES (an extended regular expression of the lines printed, default:
# those with a time, a count of statements or a benchmark's row).
set -euo pipefail
cd "$(dirname "$0")/.."
bench_name=${1:?usage: bench-compare.sh BENCHMARK [old] [new] [pairs] [arguments...]}
old=${2:-main}
new=${3:-HEAD}
pairs=${4:-3}
shift $(($# < 4 ? $# : 4))
lines=${TALVENOR_BENCH_LINES:-'[0-9] (s|ms)\b|statements|^BM_'}
old_sha=$(git rev-parse --short=7 --verify "$old^{commit}")
new_sha=$(git rev-parse --short=7 --verify "$new^{commit}")
bench=$(pwd)/build/bench
mkdir -p "$bench"

# The commit's tree at build/bench/<sha>, with the benchmarks of the second commit given, built.
prepare() {
  local sha=$1 from=$2 dir=$bench/$1 tmp
  if [[ $(cat "$dir/.commit" 2>/dev/null) != "$sha" ]]; then
    rm -rf "$dir"
    mkdir -p "$dir"
    git archive --format=tar "$sha" | tar -x -C "$dir"
    echo "$sha" >"$dir/.commit"
  fi
  tmp=$(mktemp -d)
  git archive --format=tar "$from" benchmarks | tar -x -C "$tmp"
  # Copied only where it differs: a file rewritten the same would be compiled again.
  (cd "$tmp" && find benchmarks -type f) | while IFS= read -r f; do
    cmp -s "$tmp/$f" "$dir/$f" || { mkdir -p "$(dirname "$dir/$f")" && cp "$tmp/$f" "$dir/$f"; }
  done
  rm -rf "$tmp"
  echo "bench-compare: building $bench_name at $sha ($(git log -1 --format=%s "$sha" | cut -c1-60))"
  (cd "$dir" && TALVENOR_BUILD_TARGETS=$bench_name tools/build.sh Release -DTALVENOR_BENCHMARKS=ON \
    >"$dir/build.log" 2>&1) ||
    { tail -30 "$dir/build.log" >&2; echo "bench-compare: the build at $sha failed" >&2; exit 1; }
}
if [[ ${TALVENOR_BENCH_SAME:-0} == 1 ]]; then prepare "$old_sha" "$new_sha"; else prepare "$old_sha" "$old_sha"; fi
prepare "$new_sha" "$new_sha"

dbdir=$(mktemp -d /tmp/talvenor-benchdb.XXXXXX)
cleanup() { tools/test-db.sh stop "$dbdir" || true; rm -rf "$dbdir"; }
trap cleanup EXIT
TALVENOR_TEST_DB_BUFFER_POOL=${TALVENOR_TEST_DB_BUFFER_POOL:-1536M} tools/test-db.sh start "$dbdir"
# shellcheck disable=SC1091
source "$dbdir/env"

out=$bench/$bench_name-$(date -u +%Y%m%d-%H%M%S)
mkdir -p "$out"
for ((pair = 1; pair <= pairs; pair++)); do
  order=("$old_sha" "$new_sha")
  ((pair % 2 == 0)) && order=("$new_sha" "$old_sha")
  for sha in "${order[@]}"; do
    label=old
    [[ $sha == "$new_sha" ]] && label=new
    log=$out/$label-$pair.log
    load=$(cut -d' ' -f1 /proc/loadavg)
    status=0
    (cd "$bench/$sha/build/Release/benchmarks" && QT_QPA_PLATFORM=offscreen "./$bench_name" "$@") >"$log" 2>&1 ||
      status=$?
    {
      echo "== $label $sha, pair $pair, load $load before, $(cut -d' ' -f1 /proc/loadavg) after"
      grep -E -- "$lines" "$log" || true
      ((status == 0)) || echo "  (ended with status $status: $log)"
    } | tee -a "$out/summary.txt"
  done
done
echo
echo "bench-compare: every run's output in $out"
