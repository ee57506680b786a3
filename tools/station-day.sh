#!/usr/bin/env bash
# A long station's day: several workstations at random on one base of the test server that the
# test command starts, every rule checked after each step (tests/base/test_station_day.cpp).
#   station-day.sh [workstations] [minutes] [seed]
# Defaults: 8 workstations, 30 minutes, a new seed (printed). A seed replays that run's choices.
# It prints each kind of step's tries and successes, the steps, the violations and the seed.
set -euo pipefail
cd "$(dirname "$0")/.."
workstations=${1:-8}
minutes=${2:-30}
seed=${3:-}
export TALVENOR_STATION_DAY_WORKSTATIONS=$workstations
export TALVENOR_STATION_DAY_SECONDS=$((minutes * 60))
# The time decides a long run's length; the steps' bound is for the short run in the test command.
export TALVENOR_STATION_DAY_STEPS=${TALVENOR_STATION_DAY_STEPS:-1000000000}
test=StationDay.ANewSeed
if [[ -n $seed ]]; then
  export TALVENOR_STATION_DAY_SEED=$seed
  test=StationDay.AFixedSeed
fi
export TALVENOR_BUILD_TARGETS=${TALVENOR_BUILD_TARGETS:-base_station_day}
# The program runs without ctest: ctest's time-out for it is the short day's, and a long day outlasts
# it. The day's own guard and this time-out end a hung run.
export TALVENOR_TEST_PROGRAM=tests/base/base_station_day
export TALVENOR_TEST_PROGRAM_SECONDS=$((minutes * 60 + 600))
exec tools/run-tests.sh --gtest_filter="${test}" --gtest_also_run_disabled_tests
