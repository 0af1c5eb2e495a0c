#!/usr/bin/env bash
# Builds obj-inspect (release), generates an OBJ file of SIZE_MB megabytes
# (default 200) in a temporary directory and runs the tool on it REPS times
# (default 7) each way, every run a process of its own with its output to
# /dev/null: the summary, --json, and --detail --json (every element of every
# mesh). Prints medians of the wall time (to the microsecond) and of the peak
# resident memory (/usr/bin/time), the import's own time (BeginProcess, as
# the tool reports it), the ratios the streamed detail is held to, and the
# time until the first bytes of --detail --json reach a reader. Usage:
# bench/run-inspect-bench.sh [SIZE_MB]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
size=${1:-200}
reps=${REPS:-7}
build=${OVRIN_BUILD_DIR:-$root/build}/bench-inspect
mkdir -p "$build"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOVRIN_BUILD_BENCH=ON -DOVRIN_BUILD_TESTS=OFF \
  -DOVRIN_BUILD_TOOLS=ON > "$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }
cmake --build "$build" -j 6 --target obj-inspect generate_obj >&2

work=$(mktemp -d /tmp/ovrin-inspect-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
file="$work/model.obj"
"$build/bench/generate_obj" --size-mb "$size" --output "$file" >&2
cat "$work"/* > /dev/null  # into the page cache

tool="$build/tools/obj-inspect"
declare -A modes=([summary]="" [json]="--json" [detail-json]="--detail --json")
for ((r = 0; r < reps; ++r)); do
  for mode in summary json detail-json; do
    echo "run $((r + 1))/$reps: $mode" >&2
    # The wall time to the microsecond (time's own is in hundredths), the
    # peak memory from time.
    start=$EPOCHREALTIME
    # shellcheck disable=SC2086
    /usr/bin/time -v -o "$work/$mode.$r.time" "$tool" ${modes[$mode]} "$file" > /dev/null
    end=$EPOCHREALTIME
    python3 -c "print($end - $start)" > "$work/$mode.$r.wall"
  done
  # The import's own time, as the tool measures it around BeginProcess.
  "$tool" --json "$file" | python3 -c 'import json,sys; print(json.load(sys.stdin)["import"]["seconds"])' \
    > "$work/import.$r.txt"
  # Until the first 64 KiB of the detail reach a reader that then stops.
  start=$EPOCHREALTIME
  "$tool" --detail --json "$file" | head -c 65536 > /dev/null || true
  end=$EPOCHREALTIME
  python3 -c "print($end - $start)" > "$work/first.$r.txt"
done

python3 - "$file" "$work" "$reps" <<'PY'
import os, re, statistics, sys
path, work, reps = sys.argv[1], sys.argv[2], int(sys.argv[3])

def figures(mode):
    seconds, kib = [], []
    for r in range(reps):
        text = open(os.path.join(work, f"{mode}.{r}.time")).read()
        seconds.append(float(open(os.path.join(work, f"{mode}.{r}.wall")).read()))
        kib.append(int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", text).group(1)))
    return statistics.median(seconds), statistics.median(kib) / 1024

def median_of(name):
    return statistics.median(float(open(os.path.join(work, f"{name}.{r}.txt")).read()) for r in range(reps))

imported = median_of("import")
first = median_of("first")
print(f"file: {os.path.getsize(path) / 1e6:.1f} MB; medians of {reps} runs, each in a process of its own, output to /dev/null")
print(f"{'run':24} {'wall s':>8} {'peak MiB':>9} {'time/import':>12} {'mem/summary':>12}")
summary = figures("summary")
for mode in ("summary", "json", "detail-json"):
    s, mib = figures(mode)
    print(f"{mode:24} {s:8.3f} {mib:9.1f} {s / imported:12.2f} {mib / summary[1]:12.3f}")
print(f"{'import (BeginProcess)':24} {imported:8.3f}")
print(f"first 64 KiB of --detail --json after {first:.3f} s")
s, mib = figures("detail-json")
print(f"targets: --detail --json peak memory {mib / summary[1]:.3f} x the summary's (at most 1.2), "
      f"time {s / imported:.2f} x the import's (at most 3)")
PY
