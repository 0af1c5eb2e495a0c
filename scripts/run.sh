#!/usr/bin/env bash
# Installs what is missing, builds the plug-in and obj-inspect, and shows what
# the plug-in makes of an OBJ file. Arguments are passed to obj-inspect; when
# none of them names a file (an existing one, a *.obj name or -), the example
# model is added.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/scripts/deps.sh"
ovrin_install_deps >&2

build=${OVRIN_BUILD_DIR:-$root/build}/release
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >&2
cmake --build "$build" -j "$(nproc)" --target obj-inspect >&2

file_given=false
for argument in "$@"; do
  case "$argument" in
    -) file_given=true ;;
    -*) ;;
    *.obj | *.OBJ) file_given=true ;;
    *) [ -f "$argument" ] && file_given=true ;;
  esac
done
if ! $file_given; then
  set -- "$@" "$(realpath --relative-to=. "$root/examples/workshop.obj")"
fi
exec "$build/tools/obj-inspect" "$@"
