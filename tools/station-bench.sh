#!/usr/bin/env bash
# The station benchmark: the station's day built in Release and run as a benchmark
# (tests/base/station_day_bench.h) at several sizes, the administrator at night (idle) and as in
# the day, for two commits side by side.
#   station-bench.sh [seconds] [old commit] [new commit]
# Defaults: 60 s per run, new "HEAD", old the last landed commit: where the new commit's branch left
# main (their merge base), or, for a commit main holds itself, the one before it on main. Each commit is taken out of git into a tree of its
# own under build/bench/ and built there (ccache shares the objects the two have in common); the
# caller's tree and builds are not touched. Both run the new commit's station day files, laid over
# the old tree, so that the measuring is the same and only the program differs. The runs share one
# private MariaDB server and alternate: each size and mode runs old and new in turn, the one that
# goes first changing from pair to pair. Each run's table is printed as it ends, and all of them
# again at the end (also kept in build/bench/results-<time>.txt).
# Environment: TALVENOR_BENCH_SIZES (workstations, default "4 12 32"), TALVENOR_BENCH_MODES
# (default "night day"), TALVENOR_BENCH_PAUSE (a workstation's mean pause between its steps in ms,
# default 0: none), TALVENOR_STATION_DAY_SEED (default 20261215), TALVENOR_JOBS (the builds').
set -euo pipefail
cd "$(dirname "$0")/.."
here=$(pwd)
seconds=${1:-60}
new=${3:-HEAD}
sizes=${TALVENOR_BENCH_SIZES:-4 12 32}
modes=${TALVENOR_BENCH_MODES:-night day}
seed=${TALVENOR_STATION_DAY_SEED:-20261215}
pause=${TALVENOR_BENCH_PAUSE:-0}
suffix=
if ((pause > 0)); then suffix=-pause$pause; fi
harness=(tests/base/test_station_day.cpp)
new_sha=$(git rev-parse --verify "$new^{commit}")
# The old side by default: the last landed commit, so that the two differ by the new commit's change.
if [[ -n ${2:-} ]]; then
  old=$2
else
  old=$(git merge-base main "$new_sha") || { echo "station-bench: no merge base of main and $new: name the old commit" >&2; exit 1; }
  [[ $old == "$new_sha" ]] && old=$(git rev-parse --verify "$new_sha^1")
fi
old_sha=$(git rev-parse --verify "$old^{commit}")
while IFS= read -r f; do harness+=("$f"); done < <(git ls-tree --name-only "$new_sha" tests/base/ | grep '/station_day_.*\.h$')
bench=$here/build/bench
mkdir -p "$bench"

# A tree of the commit's files at build/bench/<label>; taken out again only when the commit
# changed, so that a second run builds only what differs.
prepare() {
  local label=$1 sha=$2 dir=$bench/$1
  if [[ $(cat "$dir/.commit" 2>/dev/null) != "$sha" ]]; then
    rm -rf "$dir"
    mkdir -p "$dir"
    git archive --format=tar "$sha" | tar -x -C "$dir"
    echo "$sha" >"$dir/.commit"
  fi
  local f tmp
  tmp=$(mktemp)
  for f in "${harness[@]}"; do
    git show "$new_sha:$f" >"$tmp"
    cmp -s "$tmp" "$dir/$f" || cp "$tmp" "$dir/$f"
  done
  rm -f "$tmp"
  compat "$dir"
  echo "station-bench: building $label ($(git log -1 --format='%h %s' "$sha"))"
  (cd "$dir" && TALVENOR_BUILD_TARGETS=base_station_day tools/build.sh Release >"$dir/build.log" 2>&1) ||
    { tail -30 "$dir/build.log" >&2; echo "station-bench: the build of $label failed" >&2; exit 1; }
}
# An older commit may lack functions that the day's checks and its kill test call. A benchmark runs
# neither (its checks are off), so the older tree gets stand-ins of them, put before the day's own
# includes; the measuring and the program measured stay as they are. A step the older program did
# without a function of the newer base layer is made by a stand-in as that program made it.
compat() {
  local dir=$1 stubs=()
  grep -q 'QString NameLockSQL(' "$dir/base/BaseReferenceLookup.h" ||
    stubs+=('inline QString NameLockSQL(const QString &, const QString &, const QString &) { return QStringLiteral("NULL"); }')
  grep -q 'void useDataFolder(' "$dir/tests/data/datafixture.h" ||
    stubs+=('inline void useDataFolder(const QString &, const QString &) {}')
  # A value list's move, which a benchmark does call: as the older page made it, the moving row
  # saved first, in a transaction of the page's own.
  if ! grep -q 'SaveSwappedValues(' "$dir/base/BaseRecords.h"; then
    stubs+=('#include "base/BaseRecords.h"'
      'inline void saveSwappedValuesAsBefore(TBaseSession &Session, TBaseValue &Moving, const TBaseValue &MovingRead,'
      '                                      TBaseValue &Neighbour, const TBaseValue &NeighbourRead) {'
      '  auto transaction = Session.CreateTransaction();'
      '  TBaseRecords(Session).SaveBaseData(Moving, MovingRead);'
      '  TBaseRecords(Session).SaveBaseData(Neighbour, NeighbourRead);'
      '  transaction->Commit();'
      '}')
    sed -i 's/TBaseRecords(FSession)\.SaveSwappedValues(/saveSwappedValuesAsBefore(FSession, /' \
      "$dir/tests/base/station_day_workstation.h"
  fi
  # An import, which only the administrator's day makes, with the older program's temporary folder
  # (it copied the earlier base through a file there).
  if grep -q 'const QString &ATempFolder' "$dir/data/Class_DataUpgrade.h"; then
    sed -i -e 's/ImportFrom(oldBase, error)/ImportFrom(oldBase, QDir::tempPath() + QStringLiteral("\/"), error)/' \
      -e 's/ImportFrom(old, error, /ImportFrom(old, QDir::tempPath() + QStringLiteral("\/"), error, /' \
      "$dir/tests/base/test_station_day.cpp"
  fi
  ((${#stubs[@]} > 0)) || return 0
  {
    echo '// Stand-ins written by tools/station-bench.sh for an older tree; a benchmark calls only the'
    echo '// value move, made as the older program made it.'
    echo '#include <QString>'
    printf '%s\n' "${stubs[@]}"
  } >"$dir/tests/base/station_day_compat.h"
  sed -i '1i #include "station_day_compat.h"' "$dir/tests/base/test_station_day.cpp"
}
prepare old "$old_sha"
prepare new "$new_sha"

dbdir=$(mktemp -d /tmp/talvenor-benchdb.XXXXXX)
cleanup() { tools/test-db.sh stop "$dbdir" || true; rm -rf "$dbdir"; }
trap cleanup EXIT
tools/test-db.sh start "$dbdir"
# shellcheck disable=SC1091
source "$dbdir/env"
# Each workstation holds its own session and its checker's, and an add a worker's; the
# administrator and the sampler a few more.
max_connections=$(MYSQL_PWD=$TALVENOR_TEST_DB_PASSWORD mariadb --no-defaults --socket="$TALVENOR_TEST_DB_SOCKET" \
  -u"$TALVENOR_TEST_DB_USER" -N -e 'SELECT @@max_connections')
for size in $sizes; do
  if ((size * 3 + 16 > max_connections)); then
    echo "station-bench: $size workstations may need $((size * 3 + 16)) sessions; the server allows $max_connections" >&2
    exit 1
  fi
done

results=$bench/results-$(date -u +%Y%m%d-%H%M%S).txt
: >"$results"
pair=0
for size in $sizes; do
  for mode in $modes; do
    order=(old new)
    ((pair % 2 == 1)) && order=(new old)
    pair=$((pair + 1))
    for label in "${order[@]}"; do
      dir=$bench/$label
      log=$bench/$label-$size-$mode$suffix.log
      echo "station-bench: $label, $size workstations, the administrator's $mode, $seconds s"
      status=0
      (cd "$dir/build/Release" &&
        QT_QPA_PLATFORM=offscreen TALVENOR_STATION_DAY_BENCH=$mode TALVENOR_STATION_DAY_WORKSTATIONS=$size \
          TALVENOR_STATION_DAY_SECONDS=$seconds TALVENOR_STATION_DAY_STEPS=1000000000 \
          TALVENOR_STATION_DAY_SEED=$seed TALVENOR_STATION_DAY_BENCH_PAUSE=$pause timeout $((seconds + 900)) \
          tests/base/base_station_day --gtest_filter=StationDay.AFixedSeed) >"$log" 2>&1 || status=$?
      {
        echo "== $label $(git log -1 --format=%h "$([[ $label == old ]] && echo "$old_sha" || echo "$new_sha")")"
        sed -n '/^station bench:/,/machine load/p' "$log"
        grep -E '^  violations: ' "$log" || true
        ((status == 0)) || echo "  (the day ended with status $status: $log)"
      } | tee -a "$results"
    done
  done
done
echo
echo "station-bench: every table, old and new in turn ($results)"
cat "$results"
