#!/usr/bin/env bash
# What the diagnostics cost: BeginProcess on a clean generated OBJ file of
# SIZE_MB megabytes (default 200), one mesh and one mesh per group, with the
# setting off and on, and with the plug-in of the git revision BEFORE built
# beside it (default: main just before the diagnostics were merged). Every
# load runs in a process of its own, REPS times (default 11), the variants
# interleaved so that all meet the same machine; prints the medians of the
# wall-clock and of the CPU time of the import thread (the one a loaded
# machine disturbs less) and their ratios on/off and off/before. With
# INSTRUCTIONS=1 (needs valgrind) it also counts the instructions of one
# import of each variant on a file of INSTRUCTIONS_MB (default 20): a figure
# no load on the machine changes.
#
#   bash bench/run-diagnostics-bench.sh [SIZE_MB] [BEFORE]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
size=${1:-200}
before_rev=${2:-5a8775bc78bb9c21ff20d59bd30d59dbca573919}
reps=${REPS:-11}
build=${OVRIN_BUILD_DIR:-$root/build}/bench-diagnostics
mkdir -p "$build"

work=$(mktemp -d /tmp/ovrin-diagnostics-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

configure_and_build() {  # source dir, build dir
  cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOVRIN_BUILD_BENCH=ON -DOVRIN_BUILD_TESTS=OFF \
    -DOVRIN_BUILD_TOOLS=OFF > "$2.configure.log" 2>&1 || { cat "$2.configure.log"; exit 1; }
  cmake --build "$2" -j 4 --target import_bench generate_obj >&2
}
configure_and_build "$root" "$build/now"
# The sources of BEFORE are kept beside their build, so that a second run
# builds nothing again.
before=$(git -C "$root" rev-parse --short=12 "$before_rev")
if [ ! -f "$build/before-src-$before/CMakeLists.txt" ]; then
  rm -rf "$build/before-src-$before"
  mkdir -p "$build/before-src-$before"
  git -C "$root" archive "$before_rev" | tar -x -C "$build/before-src-$before"
fi
configure_and_build "$build/before-src-$before" "$build/before-$before"

file="$work/model.obj"
"$build/now/bench/generate_obj" --size-mb "$size" --output "$file" >&2
cat "$work"/*.obj "$work"/*.mtl > /dev/null 2>&1 || true  # into the page cache

run() {  # import_bench, benchmark name, output file
  "$1" --file="$file" --benchmark_filter="^$2/manual_time" --benchmark_min_time=0.000001 \
    --benchmark_repetitions=1 --benchmark_format=json > "$3"
}
variants=(before/none off/none on/none before/groups off/groups on/groups)
for ((r = 0; r < reps; ++r)); do
  for variant in "${variants[@]}"; do
    echo "run $((r + 1))/$reps: $variant" >&2
    hierarchy=${variant#*/}
    case ${variant%/*} in
      before) run "$build/before-$before/bench/import_bench" "Import/ovrin/$hierarchy" "$work/${variant/\//_}.$r.json" ;;
      off) run "$build/now/bench/import_bench" "Import/ovrin/$hierarchy" "$work/${variant/\//_}.$r.json" ;;
      on) run "$build/now/bench/import_bench" "Import/ovrin/$hierarchy/diagnostics" "$work/${variant/\//_}.$r.json" ;;
    esac
  done
done

python3 - "$file" "$work" "$before_rev" "${variants[@]}" <<'PY'
import glob, json, os, statistics, sys
path, work, before, variants = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
megabytes = os.path.getsize(path) / 1e6
rows = {}
for variant in variants:
    runs = []
    for result in sorted(glob.glob(os.path.join(work, variant.replace('/', '_') + '.*.json'))):
        with open(result) as f:
            runs += [b for b in json.load(f)['benchmarks'] if b.get('run_type') == 'iteration']
    # real_time is the manual time of BeginProcess, cpu_time that of the whole
    # iteration (the producer made, the import, the tree walked); both in ms.
    rows[variant] = (statistics.median(b['real_time'] / 1e3 for b in runs),
                     statistics.median(b['cpu_time'] / 1e3 for b in runs), runs[0]['polygons'], len(runs))
print(f"file: {megabytes:.1f} MB, {rows[variants[0]][2]:.0f} polygons; before = {before[:12]}; "
      f"medians of {rows[variants[0]][3]} runs, each in a process of its own")
print(f"{'':18} {'before s':>9} {'off s':>9} {'on s':>9} {'on/off':>8} {'off/before':>11}")
for hierarchy in ('none', 'groups'):
    for column, label in ((0, 'wall'), (1, 'cpu')):
        b, off, on = (rows[f'{v}/{hierarchy}'][column] for v in ('before', 'off', 'on'))
        print(f"{hierarchy + ' ' + label:18} {b:9.3f} {off:9.3f} {on:9.3f} {on / off:8.3f} {off / b:11.3f}")
PY

if [ "${INSTRUCTIONS:-0}" = 1 ]; then
  small="$work/small.obj"
  "$build/now/bench/generate_obj" --size-mb "${INSTRUCTIONS_MB:-20}" --output "$small" >&2
  count() {  # import_bench, benchmark name
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$1" --file="$small" --benchmark_filter="^$2/manual_time" \
      --benchmark_min_time=0.000001 --benchmark_repetitions=1 2>&1 >/dev/null | sed -n 's/.*Collected : //p'
  }
  echo "instructions of one import, $(($(stat -c %s "$small") / 1000000)) MB file:"
  for hierarchy in none groups; do
    b=$(count "$build/before-$before/bench/import_bench" "Import/ovrin/$hierarchy")
    off=$(count "$build/now/bench/import_bench" "Import/ovrin/$hierarchy")
    on=$(count "$build/now/bench/import_bench" "Import/ovrin/$hierarchy/diagnostics")
    python3 -c "b, off, on = $b, $off, $on; print(f'  {\"$hierarchy\":8} before {b:,}  off {off:,}  on {on:,}  on/off {on / off:.3f}  off/before {off / b:.3f}')"
  done
fi
