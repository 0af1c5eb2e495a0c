#!/usr/bin/env bash
# BeginProcess at thread budgets 1, 2, 4, 8 and 0 (all), under hierarchy none
# and object, beside rapidobj ParseFile (all cores, and pinned to the cores
# ours is pinned to) and fast_obj fast_obj_read (one core), on generated files
# of each size in MB (default 200 and 1000). Every load runs in a process of
# its own, REPS times (default 5); prints medians, peak resident memory, the
# bytes the meshes hold, and the ratios the targets name.
#
#   RAPIDOBJ_DIR=/path/to/rapidobj FAST_OBJ_DIR=/path/to/fast_obj \
#     bash bench/run-threads-bench.sh [MB ...]
#
# RAPIDOBJ_DIR holds include/rapidobj/rapidobj.hpp (or rapidobj/rapidobj.hpp),
# FAST_OBJ_DIR fast_obj.h and fast_obj.c; a peer without its folder is
# "skipped". PIN (default 0,1) is the CPU list of the pinned runs. ONLY, an
# extended regular expression, keeps the runs whose names it matches (e.g.
# ONLY='ours/none/(1|0@.*)$|fast_obj|rapidobj/@'); the others print "skipped".
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
sizes=("$@")
((${#sizes[@]})) || sizes=(200 1000)
reps=${REPS:-5}
pin=${PIN:-0,1}
build=${OVRIN_BUILD_DIR:-$root/build}/bench-threads
mkdir -p "$build"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOVRIN_BUILD_BENCH=ON -DOVRIN_BUILD_TESTS=OFF \
  -DOVRIN_BUILD_TOOLS=OFF > "$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }
cmake --build "$build" -j 6 --target threads_bench generate_obj >&2

# The peers' drivers, built here against their sources; nothing of theirs is
# kept in this repository.
rapidobj=""
if [ -n "${RAPIDOBJ_DIR:-}" ]; then
  include=$RAPIDOBJ_DIR/include
  [ -f "$include/rapidobj/rapidobj.hpp" ] || include=$RAPIDOBJ_DIR
  if [ -f "$include/rapidobj/rapidobj.hpp" ]; then
    g++ -std=c++17 -O3 -DNDEBUG -I"$include" "$root/bench/peers/RapidobjDriver.cpp" -o "$build/rapidobj_driver" -pthread
    rapidobj=$build/rapidobj_driver
  fi
fi
fastobj=""
if [ -n "${FAST_OBJ_DIR:-}" ] && [ -f "$FAST_OBJ_DIR/fast_obj.c" ]; then
  gcc -O3 -DNDEBUG -c "$FAST_OBJ_DIR/fast_obj.c" -o "$build/fast_obj.o"
  g++ -std=c++17 -O3 -DNDEBUG -I"$FAST_OBJ_DIR" "$root/bench/peers/FastObjDriver.cpp" "$build/fast_obj.o" \
    -o "$build/fast_obj_driver"
  fastobj=$build/fast_obj_driver
fi

work=$(mktemp -d /tmp/ovrin-threads-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

for size in "${sizes[@]}"; do
  file="$work/model$size.obj"
  "$build/bench/generate_obj" --size-mb "$size" --output "$file" >&2
  cat "$work"/* > /dev/null  # into the page cache, so that no loader pays the first read
  # name|command: each run appends its line of JSON to $work/<size>.<name>.
  configs=()
  for hierarchy in none object; do
    for threads in 1 2 4 8 0; do
      configs+=("ours/$hierarchy/$threads|$build/bench/threads_bench $file $hierarchy $threads")
    done
    configs+=("ours/$hierarchy/0@$pin|taskset -c $pin $build/bench/threads_bench $file $hierarchy 0")
  done
  [ -n "$rapidobj" ] && configs+=("rapidobj/all|$rapidobj $file" "rapidobj/@$pin|taskset -c $pin $rapidobj $file")
  [ -n "$fastobj" ] && configs+=("fast_obj/1|$fastobj $file")
  if [ -n "${ONLY:-}" ]; then
    kept=()
    for config in "${configs[@]}"; do
      if echo "${config%%|*}" | grep -qE -- "$ONLY"; then kept+=("$config"); fi
    done
    configs=("${kept[@]}")
  fi
  for ((r = 0; r < reps; ++r)); do
    for config in "${configs[@]}"; do
      name=${config%%|*}
      echo "$size MB, run $((r + 1))/$reps: $name" >&2
      ${config#*|} >> "$work/$size.$(echo "$name" | tr '/@,' '___')"
    done
  done
  python3 - "$file" "$work" "$size" "$pin" "$reps" "${rapidobj:+yes}" "${fastobj:+yes}" <<'PY'
import json, os, statistics, sys
path, work, size, pin, reps, have_rapid, have_fast = sys.argv[1:8]
megabytes = os.path.getsize(path) / 1e6
def load(name):
    f = os.path.join(work, size + "." + name.replace('/', '_').replace('@', '_').replace(',', '_'))
    if not os.path.exists(f):
        return None
    runs = [json.loads(line) for line in open(f) if line.strip()]
    return {k: statistics.median(r[k] for r in runs) for k in runs[0]} | {
        "min": min(r["seconds"] for r in runs), "max": max(r["seconds"] for r in runs)}
print(f"\n{megabytes:.0f} MB file; medians of {reps} runs, each in a process of its own; pinned runs on CPUs {pin}")
print(f"{'loader':22} {'median s':>9} {'range s':>15} {'peak MiB':>9} {'mesh MiB':>9} {'peak/mesh':>10}")
rows = {}
names = [f"ours/{h}/{t}" for h in ("none", "object") for t in ("1", "2", "4", "8", "0", "0@" + pin)]
names += ["rapidobj/all", "rapidobj/@" + pin, "fast_obj/1"]
for name in names:
    row = load(name)
    rows[name] = row
    if row is None:
        print(f"{name:22} skipped")
        continue
    mesh = row.get("mesh_mib")
    extra = f"{mesh:9.1f} {row['peak_rss_mib'] / mesh:10.2f}" if mesh else f"{'':9} {'':10}"
    print(f"{name:22} {row['seconds']:9.3f} {row['min']:7.3f}-{row['max']:<7.3f} {row['peak_rss_mib']:9.1f} {extra}")
def ratio(a, b):
    if rows.get(a) is None or rows.get(b) is None:
        return "skipped"
    return f"{rows[a]['seconds'] / rows[b]['seconds']:.2f}"
print("targets (time ratios of medians in this run):")
for h in ("none", "object"):
    print(f"  {h:6} all cores / rapidobj all cores       {ratio(f'ours/{h}/0', 'rapidobj/all'):>8}  (target <= 1.2)")
    print(f"  {h:6} CPUs {pin} / rapidobj on CPUs {pin}     {ratio(f'ours/{h}/0@{pin}', 'rapidobj/@' + pin):>8}")
    print(f"  {h:6} CPUs {pin} / fast_obj                  {ratio(f'ours/{h}/0@{pin}', 'fast_obj/1'):>8}  (target <= 1.0)")
    print(f"  {h:6} 1 thread / fast_obj                 {ratio(f'ours/{h}/1', 'fast_obj/1'):>8}  (target <= 1.6)")
    print(f"  {h:6} 1 thread / 8 threads                {ratio(f'ours/{h}/1', f'ours/{h}/8'):>8}  (target >= 5 on 1 GB)")
for t in ("1", "2", "4", "8", "0"):
    print(f"  object / none at budget {t}              {ratio(f'ours/object/{t}', f'ours/none/{t}'):>8}  (target <= 1.25)")
PY
  rm -f "$file"
done
