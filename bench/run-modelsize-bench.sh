#!/usr/bin/env bash
# Builds the model size benchmark in Release and runs it: medians of
# repetitions, then the summary that sets them side by side. The generated
# files (up to 2 GB) go under $TMPDIR or /tmp and are removed afterwards.
# Usage: bench/run-modelsize-bench.sh [extra benchmark flags]
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${OVRIN_BENCH_BUILD_DIR:-$repo/build-modelsize-bench}"
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DOVRIN_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j"${OVRIN_BENCH_JOBS:-8}" --target modelsize_bench >/dev/null
exec "$build/bench/modelsize_bench" --benchmark_repetitions="${OVRIN_BENCH_REPETITIONS:-9}" \
  --benchmark_report_aggregates_only=true --benchmark_min_time=0.2 "$@"
