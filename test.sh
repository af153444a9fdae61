#!/usr/bin/env bash
# Builds and runs every test twice: a normal build and an
# AddressSanitizer + UndefinedBehaviorSanitizer build.
# Usage: ./test.sh [ctest arguments...]   e.g. ./test.sh -R registry
set -euo pipefail
cd "$(dirname "$0")"

scripts/setup

status=0
jobs=$(nproc 2>/dev/null || echo 2)

run_build() {
  local dir=$1; shift
  # Tests are switched on explicitly: run.sh may have configured the same
  # folder without them, and a build without tests must not pass as green.
  # Our own code builds without a warning: here a warning fails the build.
  cmake -S . -B "$dir" -G Ninja -DPTV_BUILD_TESTS=ON -DPTV_BUILD_BENCH=OFF -DPTV_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  if [ "$dir" = build ]; then
    # No include may point from a lower layer to a higher one. The check
    # reads the includes from the compiler, over the build's compile
    # commands: it runs once the build is configured and built, here
    # whatever the ctest arguments pick (ctest's check_layers is the same).
    scripts/check-layers --build "$dir" || status=1
  fi
  echo "=== tests in $dir ==="
  if ! ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$jobs" -E '^check_layers$' \
      "${CTEST_ARGS[@]}"; then
    status=1
  fi
}

CTEST_ARGS=("$@")
run_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
run_build build-asan -DCMAKE_BUILD_TYPE=Debug -DPTV_SANITIZE=ON

if [ -x scripts/fuzz-smoke ]; then
  scripts/fuzz-smoke || status=1
fi

if [ $status -ne 0 ]; then
  echo "test.sh: FAILED" >&2
else
  echo "test.sh: all tests passed"
fi
exit $status
