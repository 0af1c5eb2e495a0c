#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need,
# and only those that are missing. Sourced by the other scripts.
ovrin_install_deps() {
  local packages=(
    cmake ninja-build g++ binutils python3 locales
    libboost-filesystem-dev libboost-dev libtbb-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    nlohmann-json3-dev libcli11-dev rapidjson-dev python3-jsonschema
    libtinyobjloader-dev libassimp-dev
    clang-14 libclang-rt-14-dev clang-format-14
    valgrind dpkg-dev pkg-config file time
  )
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}
