#!/usr/bin/env bash
# Builds the import benchmark (release), generates an OBJ file of SIZE_MB
# megabytes (default 200) with its material library in a temporary directory,
# runs each loader in its own process REPS times (default 5), prints medians,
# throughput, peak resident memory and the ratios to the peers, and deletes the
# file. Usage: bench/run-import-bench.sh [SIZE_MB]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
size=${1:-200}
reps=${REPS:-5}
build=${OVRIN_BUILD_DIR:-$root/build}/bench-import
mkdir -p "$build"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DOVRIN_BUILD_BENCH=ON -DOVRIN_BUILD_TESTS=OFF \
  -DOVRIN_BUILD_TOOLS=OFF > "$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }
cmake --build "$build" -j 8 --target import_bench generate_obj >&2

work=$(mktemp -d /tmp/ovrin-import-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
file="$work/model.obj"
"$build/bench/generate_obj" --size-mb "$size" --output "$file" >&2
cat "$work"/* > /dev/null  # into the page cache, so that no loader pays the first read

# Every run in a process of its own: the peak resident memory is then the
# loader's alone, and no run inherits the heap another one left.
run() {  # benchmark name, output file
  "$build/bench/import_bench" --file="$file" --benchmark_filter="^$1/manual_time" --benchmark_min_time=0.000001 \
    --benchmark_repetitions=1 --benchmark_format=json > "$2"
}
names=(Import/ovrin/none Import/ovrin/groups Import/ovrin/objects Import/tinyobjloader Import/assimp)
for ((r = 0; r < reps; ++r)); do
  for name in "${names[@]}"; do
    echo "run $((r + 1))/$reps: $name" >&2
    run "$name" "$work/$(echo "$name" | tr / _).$r.json"
  done
done

python3 - "$file" "$work" "${names[@]}" <<'PY'
import glob, json, os, statistics, sys
path, work, names = sys.argv[1], sys.argv[2], sys.argv[3:]
megabytes = os.path.getsize(path) / 1e6
rows = {}
for name in names:
    runs = []
    for result in sorted(glob.glob(os.path.join(work, name.replace('/', '_') + '.*.json'))):
        with open(result) as f:
            runs += [b for b in json.load(f)['benchmarks'] if b.get('run_type') == 'iteration']
    seconds = statistics.median(b['real_time'] / 1e3 for b in runs)  # reported in ms
    rss = statistics.median(b['peak_rss_MiB'] for b in runs)
    rows[name] = (seconds, rss, runs[0]['polygons'], len(runs))
tiny, assimp = rows['Import/tinyobjloader'], rows['Import/assimp']
print(f"file: {megabytes:.1f} MB; medians of {rows[names[0]][3]} runs, each in a process of its own")
print(f"{'loader':24} {'median s':>9} {'MB/s':>8} {'peak MiB':>9} {'polygons':>10} {'time/tiny':>10} {'time/assimp':>12} {'mem/tiny':>9}")
for name in names:
    s, rss, polygons, _ = rows[name]
    print(f"{name:24} {s:9.3f} {megabytes / s:8.1f} {rss:9.1f} {polygons:10.0f} {s / tiny[0]:10.2f} {s / assimp[0]:12.2f} {rss / tiny[1]:9.2f}")
PY
