#!/usr/bin/env bash
# scripts/build run again on a folder where nothing changed configures nothing:
# CMake writes build.ninja anew at every configure, so it keeps its time, and
# so does the cache. Ninja's dry run (-n) builds nothing. The program's mode
# (scripts/run's) outside CI, whatever warnings setting the folder has; the
# whole build's too, with CI set as the folder's warnings setting says, when
# the folder has the tests and benchmarks on, as scripts/build makes it.
# Usage: build_configures_once.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
top=$1
build=$2
export ZP_BUILD_DIR=$build
unset CI
times() { stat -c '%n %y' "$build/CMakeCache.txt" "$build/build.ninja"; }

status=0
check() {
  local before after
  before=$(times)
  if ! "$top/scripts/build" "$@" -- -n >/dev/null; then
    echo "FAIL: scripts/build $* failed" >&2
    status=1
    return
  fi
  after=$(times)
  if [ "$before" != "$after" ]; then
    printf 'FAIL: scripts/build %s configured again:\n%s\n%s\n' "$*" "$before" "$after" >&2
    status=1
  fi
}
check --program
if grep -q '^ZP_BUILD_TESTS:BOOL=ON$' "$build/CMakeCache.txt" &&
  grep -q '^ZP_BUILD_BENCH:BOOL=ON$' "$build/CMakeCache.txt"; then
  if grep -q '^ZP_WERROR:BOOL=ON$' "$build/CMakeCache.txt"; then
    export CI=1
  fi
  check
fi
exit "$status"
