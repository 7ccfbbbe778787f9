#!/usr/bin/env bash
# Runs ops_port_bench under Wine against the Linux build's simulated unit
# (wire timing, no processing time) published as COM5 of the headless Windows
# build's Wine prefix, and prints its table. Not part of CI: figures only.
#   scripts/bench-windows.sh [BUILD_DIR] [-- bench options, e.g. --runs 9]
# BUILD_DIR is the headless Windows build (default build-win, as
# scripts/test-windows.sh makes it); ops_port_bench is built in it.
# Needs the Linux build's build/bin/quendrix-unit-sim (QUENDRIX_SIM_BINARY
# names another).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-win"
if [ $# -gt 0 ] && [ "$1" != "--" ]; then
  build=$1
  shift
fi
[ "${1:-}" = "--" ] && shift
sim=${QUENDRIX_SIM_BINARY:-"$root/build/bin/quendrix-unit-sim"}
if [ ! -x "$sim" ]; then
  echo "bench-windows.sh: no simulated unit at $sim (build the Linux tree first)" >&2
  exit 1
fi
. "$root/scripts/wine-common.sh"

win_headless_build "$build" -- ops_port_bench >/dev/null
build=$(cd "$build" && pwd)
wine_prefix "$build"

work=$(mktemp -d)
cleanup() {
  stop_units
  rm -rf "$work"
}
trap cleanup EXIT
start_unit com5 "$work/unit.log" --no-seed --processing 0 --control "$work/unit.sock"
# The tag the benches start from (OldTagBlocks in tests/ops/support/OpsRig.h).
"$sim" ctl "$work/unit.sock" add 0000019A FEEFFE00 0A92002A 00000701 42000105 0A000000 \
  00030000 20202020 53313233 00202051 266A1000 266B2000 00640050 42000009 >/dev/null
"$sim" ctl "$work/unit.sock" insert 0A92002A >/dev/null

cd "$build"
wine bin/ops_port_bench.exe --port 5 "$@"
# Let Wine's server end by itself: killed, it dumps its state on the terminal.
wineserver -w >/dev/null 2>&1 || true
