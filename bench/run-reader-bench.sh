#!/usr/bin/env bash
# Builds the reader benchmark (release), generates an OBJ file of SIZE_MB
# megabytes (default 200) with its material library in a temporary directory,
# runs each mode in its own process REPS times (default 5), prints medians of
# the read time, throughput, peak resident memory and the ratios to
# tinyobjloader, and deletes the file. Usage: bench/run-reader-bench.sh [SIZE_MB]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
size=${1:-200}
reps=${REPS:-5}
build=${OVRIN_BUILD_DIR:-$root/build}/bench-reader

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DOVRIN_BUILD_BENCH=ON -DOVRIN_BUILD_TESTS=OFF \
  -DOVRIN_BUILD_TOOLS=OFF > "$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }
cmake --build "$build" -j 8 --target reader_bench generate_obj >&2

work=$(mktemp -d /tmp/ovrin-reader-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
file="$work/model.obj"
"$build/bench/generate_obj" --size-mb "$size" --output "$file" >&2
cat "$work"/* > /dev/null  # into the page cache, so that no mode pays the first read

modes=(ovrin ovrin-objects tinyobjloader fromchars read)
for ((r = 0; r < reps; ++r)); do
  for mode in "${modes[@]}"; do
    "$build/bench/reader_bench" "$mode" "$file" >> "$work/results.txt"
  done
done

python3 - "$work/results.txt" "${modes[@]}" <<'PY'
import statistics, sys
results, modes = sys.argv[1], sys.argv[2:]
runs = {}
for line in open(results):
    mode, seconds, size, rss_kib, cpu, *summary = line.split()
    runs.setdefault(mode, []).append((float(seconds), int(size), int(rss_kib), float(cpu.split("=")[1]),
                                      " ".join(summary)))
rows = {}
for m in modes:
    r = runs[m]
    rows[m] = (statistics.median(x[0] for x in r), statistics.median(x[2] for x in r) / 1024,
               statistics.median(x[3] for x in r), r[0][1], r[0][4], len(r))
tiny_s, tiny_rss = rows["tinyobjloader"][0], rows["tinyobjloader"][1]
megabytes = rows[modes[0]][3] / 1e6
print(f"file: {megabytes:.1f} MB; medians of {rows[modes[0]][5]} runs, each in a process of its own")
print(f"{'mode':15} {'median s':>9} {'cpu s':>7} {'MB/s':>8} {'time/tiny':>10} {'peak MiB':>9} {'mem/tiny':>9}  read")
for m in modes:
    s, rss, cpu, _, summary, _ = rows[m]
    print(f"{m:15} {s:9.3f} {cpu:7.3f} {megabytes / s:8.1f} {s / tiny_s:10.2f} {rss:9.1f} {rss / tiny_rss:9.2f}  {summary}")
PY
