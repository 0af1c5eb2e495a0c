#!/usr/bin/env bash
# Builds the libFuzzer targets with clang-14 under AddressSanitizer and
# UndefinedBehaviorSanitizer and runs each for a bounded time on top of its
# seed corpus (fuzz/corpus/<target>) and regression corpus
# (tests/data/regression/<target>). Fails on any crash, leak, sanitizer
# report, broken invariant, timeout or memory over the limit.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]     targets: import mtl modelsize
#
# SECONDS per target defaults to 120 (or OVRIN_FUZZ_SECONDS). Environment:
#   OVRIN_FUZZ_BUILD_DIR   build directory (default: $OVRIN_BUILD_DIR/fuzz, or build/fuzz)
#   OVRIN_FUZZ_PARALLEL    1 runs the targets at once, 0 one after another
#                          (default: at once when the machine has 4 cores or more)
#   OVRIN_FUZZ_KEEP_CORPUS 1 keeps the corpus grown by earlier runs
# A finding is kept as <build>/runs/<target>/artifacts/<kind>-<sha1>; after the
# fix, minimise it (<target>_fuzzer -minimize_crash=1 -runs=10000 FILE) and add
# it to tests/data/regression/<target>/, which the unit tests replay.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

seconds=${1:-${OVRIN_FUZZ_SECONDS:-120}}
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(import mtl modelsize)
build=${OVRIN_FUZZ_BUILD_DIR:-${OVRIN_BUILD_DIR:-$root/build}/fuzz}
cores=$(nproc)
parallel=${OVRIN_FUZZ_PARALLEL:-$([ "$cores" -ge 4 ] && echo 1 || echo 0)}

# Longest input per target: enough for every statement kind several times
# over, and for the size scan's small-budget sampling to take several windows.
declare -A max_len=([import]=16384 [mtl]=8192 [modelsize]=65536)
for t in "${targets[@]}"; do
  [ -n "${max_len[$t]:-}" ] || { echo "unknown fuzz target: $t" >&2; exit 2; }
done

echo "== fuzz build ($build)"
# -O1 keeps assertions on and the sanitizers' reports readable.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
  -DOVRIN_BUILD_FUZZERS=ON -DOVRIN_BUILD_TESTS=OFF -DOVRIN_BUILD_TOOLS=OFF -DOVRIN_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$cores" --target "${targets[@]/%/_fuzzer}"

export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

run_target() {
  local t=$1
  local work="$build/runs/$t"
  [ "${OVRIN_FUZZ_KEEP_CORPUS:-0}" = 1 ] || rm -rf "$work/corpus"
  rm -rf "$work/artifacts"
  mkdir -p "$work/corpus" "$work/artifacts"
  # New inputs go to the first folder, so the corpora of the repository stay
  # as they are.
  local corpora=("$work/corpus" "$root/fuzz/corpus/$t")
  [ -d "$root/tests/data/regression/$t" ] && corpora+=("$root/tests/data/regression/$t")
  local rc=0
  "$build/fuzz/${t}_fuzzer" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 \
    -max_len="${max_len[$t]}" -dict="$root/fuzz/$t.dict" -print_final_stats=1 \
    -artifact_prefix="$work/artifacts/" "${corpora[@]}" >"$work/log" 2>&1 || rc=$?
  local findings
  findings=$(find "$work/artifacts" -type f | wc -l)
  if [ "$rc" -ne 0 ] || [ "$findings" -ne 0 ]; then
    echo "!! $t: exit code $rc, $findings finding(s) in $work/artifacts"
    tail -n 60 "$work/log"
    return 1
  fi
  echo "-- $t: $(grep -E 'stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' "$work/log" |
    tr -s ' ' | sed 's/stat:://' | paste -sd ' ')"
}

echo "== fuzzing ${targets[*]} for $seconds s each"
failed=0
if [ "$parallel" = 1 ]; then
  pids=()
  for t in "${targets[@]}"; do
    run_target "$t" &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
else
  for t in "${targets[@]}"; do run_target "$t" || failed=1; done
fi
if [ "$failed" -ne 0 ]; then
  echo "== fuzzing found faults"
  exit 1
fi
echo "== fuzzing found nothing"
