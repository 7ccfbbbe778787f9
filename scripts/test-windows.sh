#!/usr/bin/env bash
# Cross-builds for Windows (MinGW-w64) what needs no window and runs its tests
# under Wine. The port tests talk to the Linux build's simulated unit,
# published as COM ports of a Wine prefix of this build's own:
#   scripts/test-windows.sh [BUILD_DIR] [extra cmake -D options...]
# Needs the Linux build's build/bin/quendrix-unit-sim (QUENDRIX_SIM_BINARY
# names another).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build-win"}
shift || true
sim=${QUENDRIX_SIM_BINARY:-"$root/build/bin/quendrix-unit-sim"}
if [ ! -x "$sim" ]; then
  echo "test-windows.sh: no simulated unit at $sim (build the Linux tree first)" >&2
  exit 1
fi

"$root/scripts/build.sh" "$build" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DQUENDRIX_QT=OFF -DQUENDRIX_GUI=OFF "$@"
# Wine wants an absolute prefix, and the units' links must name it whole.
build=$(cd "$build" && pwd)

export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -i >/dev/null 2>&1
fi
# Wine reads its COM links when it starts: make them with Wine stopped.
wineserver -k >/dev/null 2>&1 || true
wineserver -w >/dev/null 2>&1 || true

# COM5: a unit that answers; COM6: a unit whose cable comes out after its
# first reply. Numbers above the ones Wine gives the machine's own ports.
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  wineserver -k >/dev/null 2>&1 || true
}
trap cleanup EXIT
start_unit() {
  local com=$1; shift
  local log="$build/unit-$com.log"
  rm -f "$WINEPREFIX/dosdevices/$com"
  "$sim" --link "$WINEPREFIX/dosdevices/$com" --memory "$@" </dev/null >"$log" 2>&1 &
  pids+=($!)
  for _ in $(seq 1 100); do
    grep -q '^serving' "$log" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "test-windows.sh: the simulated unit for $com did not start" >&2
  cat "$log" >&2
  return 1
}
start_unit com5
start_unit com6 --fault 'unplug after=1'

cd "$build"
QUENDRIX_TEST_COM_PORT=5 QUENDRIX_TEST_UNPLUG_COM_PORT=6 \
  ctest --output-on-failure --timeout 300
