#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once plainly, once
# under AddressSanitizer and UndefinedBehaviorSanitizer, once under
# ThreadSanitizer. Fails on any failure or sanitizer report.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/scripts/deps.sh"
ovrin_install_deps

jobs=$(nproc)
build=${OVRIN_BUILD_DIR:-$root/build}

# ---- format check --------------------------------------------------------
echo "== format check"
bash "$root/scripts/check-format.sh"

echo "== plain build and tests"
cmake -S "$root" -B "$build/release" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DOVRIN_WERROR=ON -DOVRIN_BUILD_BENCH=ON
cmake --build "$build/release" -j "$jobs"
ctest --test-dir "$build/release" --output-on-failure -j "$jobs" --timeout 600

# ---- Debian package --------------------------------------------------------
# The .deb of the plain build must carry the project's version, depend on the
# run-time libraries, and hold a tool that runs from wherever it is unpacked.
echo "== Debian package"
version=$(sed -n 's/^project([^)]* VERSION \([0-9][0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
[ -n "$version" ] || { echo "no project version in CMakeLists.txt" >&2; exit 1; }
rm -rf "$build/release/packages"
(cd "$build/release" && cpack -G DEB)
debs=("$build/release/packages/"*.deb)
[ "${#debs[@]}" -eq 1 ] && [ -f "${debs[0]}" ] || { echo "cpack made no single .deb: ${debs[*]}" >&2; exit 1; }
deb=${debs[0]}
deb_version=$(dpkg-deb -f "$deb" Version)
deb_depends=$(dpkg-deb -f "$deb" Depends)
echo "$(basename "$deb"): Version $deb_version; Depends $deb_depends"
[ "$deb_version" = "$version" ] || { echo "package version $deb_version, project version $version" >&2; exit 1; }
for needed in libboost-filesystem libstdc++6 libc6; do
  grep -q "$needed" <<<"$deb_depends" || { echo "Depends lacks $needed" >&2; exit 1; }
done
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg -x "$deb" "$unpacked"
for f in usr/include/ovrin/producer/OBJProducer.h usr/include/ovrin/framework/IFile.h \
         usr/lib/cmake/ovrin_obj_producer/ovrin_obj_producerConfig.cmake usr/lib/pkgconfig/ovrin_obj_producer.pc; do
  [ -f "$unpacked/$f" ] || { echo "the package lacks $f" >&2; exit 1; }
done
if ninja -C "$build/release" -t query obj-inspect >/dev/null 2>&1; then
  said=$("$unpacked/usr/bin/obj-inspect" --version)
  echo "unpacked obj-inspect --version: $said"
  grep -qwF -- "$version" <<<"$said" || { echo "expected version $version" >&2; exit 1; }
else
  echo "obj-inspect is not built: its check is skipped"
fi

echo "== sanitizer build and tests"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cmake -S "$root" -B "$build/asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DOVRIN_WERROR=ON -DOVRIN_SANITIZE=ON
cmake --build "$build/asan" -j "$jobs"
ctest --test-dir "$build/asan" --output-on-failure -j "$jobs" --timeout 900

echo "== ThreadSanitizer build and tests"
# The unit and host-level tests, reading and assembling with several threads;
# any report fails.
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
cmake -S "$root" -B "$build/tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DOVRIN_WERROR=ON -DOVRIN_THREAD_SANITIZE=ON -DOVRIN_BUILD_TOOLS=OFF
cmake --build "$build/tsan" -j "$jobs"
# Older ThreadSanitizer runtimes cannot place their shadow memory under the
# address-space randomisation of newer kernels; they run with it turned off.
tsan_run=()
if ! "$build/tsan/tests/host/host_tests" --gtest_list_tests >/dev/null 2>&1; then
  tsan_run=(setarch "$(uname -m)" -R)
  "${tsan_run[@]}" "$build/tsan/tests/host/host_tests" --gtest_list_tests >/dev/null
fi
"${tsan_run[@]}" ctest --test-dir "$build/tsan" --output-on-failure -j "$jobs" --timeout 900

# ---- fuzzing ---------------------------------------------------------------
# Each libFuzzer target for a bounded time (OVRIN_FUZZ_SECONDS, default 120 s)
# on top of its seed and regression corpora; any finding fails.
echo "== fuzzing"
OVRIN_FUZZ_BUILD_DIR="$build/fuzz" bash "$root/scripts/fuzz.sh" "${OVRIN_FUZZ_SECONDS:-120}"

echo "== all tests passed"
