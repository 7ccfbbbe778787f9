#!/usr/bin/env bash
# Cross-builds for Windows (MinGW-w64) what needs no window and runs its tests
# under Wine. Before they run, every program of the build is signed with a
# throw-away certificate made for the purpose (scripts/windows-sign.sh, as
# for a lab's certificate) and each signature is verified against it, so the
# tests run the signed programs. The port tests talk to the Linux build's
# simulated unit, published as COM ports of a Wine prefix of this build's own:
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
. "$root/scripts/wine-common.sh"

win_headless_build "$build" "$@"
# Wine wants an absolute prefix, and the units' links must name it whole.
build=$(cd "$build" && pwd)

# The certificate, its key and password live outside the source tree (where
# the signing script insists they be) for this run only.
signing=$(mktemp -d)
trap 'rm -rf "$signing"; stop_units' EXIT
programs=("$build"/bin/*.exe)
sign_and_verify "$signing" "${programs[@]}"
echo "signed with a throw-away certificate and verified: ${#programs[@]} programs"

wine_prefix "$build"
# COM5: a unit that answers; COM6: a unit whose cable comes out after its
# first reply. Numbers above the ones Wine gives the machine's own ports.
start_unit com5 "$build/unit-com5.log"
start_unit com6 "$build/unit-com6.log" --fault 'unplug after=1'

cd "$build"
QUENDRIX_TEST_COM_PORT=5 QUENDRIX_TEST_UNPLUG_COM_PORT=6 \
  ctest --output-on-failure --timeout 300

# The code page conversions again on systems of other ANSI code pages. Wine
# takes the ANSI code page from the locale of the wine process (installed or
# not); a code page set in the prefix's registry does not change it.
for run in 1250:pl_PL.UTF-8 1251:ru_RU.UTF-8; do
  echo "== the conversion tests with ANSI code page ${run%%:*} (${run#*:})"
  LC_ALL=${run#*:} QUENDRIX_TEST_ANSI_CODE_PAGE=${run%%:*} \
    ctest --output-on-failure --timeout 300 -R '^base_tests$'
done
