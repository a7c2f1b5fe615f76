#!/usr/bin/env bash
# Every bench once at its smallest size, so that a bench that stops working fails the test
# command; the figures are printed, never checked. One `bench` line per bench: its name, then
# the command that runs it at its smallest size.
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
mkdir -p "$BUILD/bench"
failed=()

# `ts <file> [args]` bundles bench/<file>.ts first and runs the bundle. A hung bench fails after
# ten minutes rather than holding the test command.
bench() {
  local name=$1
  shift
  echo "--- $name"
  if [[ $1 == ts ]]; then
    local file=$2
    shift 2
    if ! npx esbuild "bench/$file.ts" --bundle --platform=node --format=esm --packages=external \
      --outfile="$BUILD/bench/$file.mjs" --log-level=warning; then
      echo "--- $name: FAILED"
      failed+=("$name")
      return
    fi
    set -- node "$BUILD/bench/$file.mjs" "$@"
  fi
  if ! timeout 600 "$@"; then
    echo "--- $name: FAILED"
    failed+=("$name")
  fi
}

# Ten sentences of the bench's own list, for the engine benches that take a file.
head -n 10 bench/english-sentences.txt >"$BUILD/bench/ten-sentences.txt"

bench detection ts detection
bench segment ts segment
bench guards env BENCH_ONLY=spa bench/run-guards.sh
bench documents-save ts documents-save --smallest
bench documents-tasks ts documents-tasks --smallest
bench docx-translate node bench/docx-translate.mjs --smallest
bench history-search env PARLOWEN_TESTHOST="$BUILD/parlowen-testhost" node bench/history-search.mjs --entries 10 --kb 1
bench main-stream env PARLOWEN_TESTHOST="$BUILD/parlowen-testhost" node bench/main-stream.mjs 20
bench main-speed env PARLOWEN_TESTHOST="$BUILD/parlowen-testhost" PARLOWEN_WINDOW_BENCH="$BUILD/bench/window_bench" \
  scripts/with-display.sh node bench/main-speed.mjs --sizes 10 --starts 1
bench download_bench "$BUILD/bench/download_bench" 16
bench translate_bench "$BUILD/bench/translate_bench" 20 2
bench apertium_bench "$BUILD/bench/apertium_bench" "$BUILD/bench/ten-sentences.txt"
bench ocr_bench "$BUILD/bench/ocr_bench" 1

if ((${#failed[@]})); then
  echo "failed benches: ${failed[*]}"
  exit 1
fi
echo "every bench ran"
