#!/usr/bin/env bash
# Many meshes: builds a release tree, generates in a temporary directory a file
# of 200,000 one-triangle groups, one of 50,000 (for linearity) and a CAD-like
# file of some 4,000 groups of about 100 faces each (48 MB), and runs on each, REPS times (default 5),
# each in a process of its own under /usr/bin/time: the plug-in alone through
# a host that loads, reads and disposes one mesh per group; obj-inspect
# --hierarchy group (output discarded); tinyobjloader's LoadObj. Prints
# medians of time and peak resident memory, the ratios to tinyobjloader, the
# bytes the meshes hold, and the growth from 50,000 to 200,000 groups.
# Usage: bench/run-groups-bench.sh [GROUPS] (default 200000)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
groups=${1:-200000}
reps=${REPS:-5}
build=${OVRIN_BUILD_DIR:-$root/build}/bench-groups
mkdir -p "$build"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DOVRIN_BUILD_BENCH=ON -DOVRIN_BUILD_TESTS=OFF \
  -DOVRIN_BUILD_TOOLS=ON > "$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }
cmake --build "$build" -j 6 --target groups_host generate_obj obj-inspect >&2

work=$(mktemp -d /tmp/ovrin-groups-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
"$build/bench/generate_obj" --triangle-groups "$groups" --output "$work/groups.obj" >&2
"$build/bench/generate_obj" --triangle-groups $((groups / 4)) --output "$work/quarter.obj" >&2
"$build/bench/generate_obj" --size-mb 48 --band-rows 1 --output "$work/cad.obj" >&2
cat "$work"/* > /dev/null  # into the page cache, so that no loader pays the first read

# One line per run: file, loader, wall seconds, peak KiB, the host's JSON line
# ({} for obj-inspect, whose output is thrown away).
measure() {  # file loader command...
  local file=$1 loader=$2 out='{}'
  shift 2
  if [[ $loader == obj-inspect ]]; then
    /usr/bin/time -f '%e %M' -o "$work/time" "$@" > /dev/null
  else
    out=$(/usr/bin/time -f '%e %M' -o "$work/time" "$@")
  fi
  echo "$file $loader $(cat "$work/time") $out" >> "$work/runs"
}
for ((r = 0; r < reps; ++r)); do
  for file in groups quarter cad; do
    echo "run $((r + 1))/$reps: $file" >&2
    measure $file plug-in "$build/bench/groups_host" ovrin "$work/$file.obj"
    measure $file obj-inspect "$build/tools/obj-inspect" --hierarchy group "$work/$file.obj"
    measure $file tinyobjloader "$build/bench/groups_host" tinyobjloader "$work/$file.obj"
  done
done

python3 - "$work" <<'PY'
import collections, json, os, statistics, sys
work = sys.argv[1]
runs = collections.defaultdict(list)
for line in open(os.path.join(work, 'runs')):
    file, loader, wall, kib, rest = line.split(' ', 4)
    host = json.loads(rest)
    # The host times its own work; obj-inspect only from outside.
    runs[file, loader].append((host.get('seconds', float(wall)), int(kib) / 1024, host))
def median(file, loader, i):
    return statistics.median(r[i] for r in runs[file, loader])
sizes = {f: os.path.getsize(os.path.join(work, f + '.obj')) / 1e6 for f in ('groups', 'quarter', 'cad')}
print(f"medians of {len(runs['groups', 'plug-in'])} runs, each loader in a process of its own")
print(f"{'file':8} {'MB':>6} {'loader':14} {'s':>7} {'peak MiB':>9} {'meshes':>8} {'s/tiny':>7} {'mem/tiny':>9}")
for file in ('groups', 'quarter', 'cad'):
    tiny_s, tiny_m = median(file, 'tinyobjloader', 0), median(file, 'tinyobjloader', 1)
    for loader in ('plug-in', 'obj-inspect', 'tinyobjloader'):
        s, m = median(file, loader, 0), median(file, loader, 1)
        meshes = runs[file, loader][0][2].get('meshes', '')
        print(f"{file:8} {sizes[file]:6.1f} {loader:14} {s:7.3f} {m:9.1f} {meshes:>8} {s / tiny_s:7.2f} {m / tiny_m:9.2f}")
for loader in ('plug-in', 'obj-inspect', 'tinyobjloader'):
    print(f"growth quarter -> full groups, {loader}: time x{median('groups', loader, 0) / median('quarter', loader, 0):.2f}, "
          f"peak x{median('groups', loader, 1) / median('quarter', loader, 1):.2f}")
held = runs['cad', 'plug-in'][0][2]['content_bytes'] / 2**20
print(f"cad: the meshes hold {held:.1f} MiB (coordinates, corner indices, a style entry per polygon); "
      f"plug-in peak / held = {median('cad', 'plug-in', 1) / held:.2f}")
PY
