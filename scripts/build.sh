#!/usr/bin/env bash
# Configures and builds one build folder.
#   scripts/build.sh [BUILD_DIR] [extra cmake options...] [-- targets...]
# Without targets it builds everything. A build shape of CMakePresets.json is
# one option, e.g. scripts/build.sh build-asan --preset=asan (BUILD_DIR wins
# over the preset's folder).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
shift || true
options=()
targets=()
while [ $# -gt 0 ]; do
  if [ "$1" = "--" ]; then
    shift
    targets=("$@")
    break
  fi
  options+=("$1")
  shift
done
# ccache, when present, makes a rebuild in another folder or clone cheap; paths
# are taken relative to the source folder so that clones share their entries.
launcher=()
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_BASEDIR="$root"
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" "${launcher[@]}" "${options[@]}" >/dev/null
if [ ${#targets[@]} -eq 0 ]; then
  cmake --build "$build" -j"$(nproc)"
else
  cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"
fi
