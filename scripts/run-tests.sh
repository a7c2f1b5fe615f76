#!/usr/bin/env bash
# Every test suite, in order; fails when any suite fails but runs them all.
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
# make test passes its JOBS; a shared machine runs the host tests on that many cores, not all.
JOBS=${JOBS:-$(nproc)}
failed=()

suite() {
  local name=$1
  shift
  echo "=== $name"
  if "$@"; then
    echo "=== $name: passed"
  else
    echo "=== $name: FAILED"
    failed+=("$name")
  fi
}

suite "layers (include and import directions)" node scripts/check-layers.mjs
suite "host (C++)" ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS"
suite "host under ASan/UBSan" make --no-print-directory test-asan JOBS="$JOBS"
suite "pages (typecheck)" npm run --silent typecheck
suite "pages (vitest)" npx vitest run
# Stand-in services listen on the fixed loopback port 8027; the lock keeps other runs on this
# machine from binding it at the same time.
suite "end to end (Chromium)" flock /tmp/parlowen-8027.lock node --test --test-concurrency=1 tests/e2e/
suite "desktop (Xvfb)" flock /tmp/parlowen-8027.lock scripts/with-display.sh node --test --test-concurrency=1 tests/desktop/
# Each bench once at its smallest size: one that no longer runs fails here; timings are not checked.
suite "benches (smallest sizes)" flock /tmp/parlowen-8027.lock env BUILD="$BUILD" scripts/run-benches.sh

if ((${#failed[@]})); then
  echo "failed suites: ${failed[*]}"
  exit 1
fi
echo "all suites passed"
