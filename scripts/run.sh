#!/usr/bin/env bash
# Installs what is missing, builds the plug-in and obj-inspect, and shows what
# the plug-in makes of an OBJ file (the example model when none is given).
# Arguments are passed to obj-inspect.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/scripts/deps.sh"
ovrin_install_deps >&2

build=${OVRIN_BUILD_DIR:-$root/build}/release
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >&2
cmake --build "$build" -j "$(nproc)" --target obj-inspect >&2

if [ $# -eq 0 ]; then
  set -- "$root/examples/workshop.obj"
fi
exec "$build/tools/obj-inspect" "$@"
