#!/usr/bin/env bash
# Installs what is missing, then builds and runs the test suite four ways:
# an ordinary build with warnings as errors; the parts that need no window
# cross-built for Windows (MinGW-w64) and run under Wine; a build with
# AddressSanitizer and UndefinedBehaviorSanitizer, in which any report fails
# its test; and a build with ThreadSanitizer of what runs threads (the
# simulated unit, the link over a pseudo-terminal, the fault matrix, a short
# long run and the scan runner), in which any race report fails its test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
jobs=$(nproc)

# The fault matrix runs a case again alone when it failed only in a way a
# late reply explains; the count shows here whether the test passed or not.
matrix_reruns() {
  grep -h "^Fault matrix re-run" "$1/Testing/Temporary/LastTest.log" 2>/dev/null || true
}

echo "== Stage 1: build and test"
"$root/scripts/build.sh" "$root/build" --preset=default
# Every include and every link between the libraries goes down the layers.
python3 "$root/scripts/check-layers.py" "$root/build"
status=0
(cd "$root/build" && ctest --output-on-failure -j"$jobs" --timeout 300) || status=$?
matrix_reruns "$root/build"
[ "$status" -eq 0 ] || exit "$status"

echo "== Stage 2: build for Windows what needs no window, test under Wine"
"$root/scripts/test-windows.sh" "$root/build-win" -DQUENDRIX_WERROR=ON

echo "== Stage 3: build and test with AddressSanitizer and UndefinedBehaviorSanitizer"
"$root/scripts/build.sh" "$root/build-asan" --preset=asan
(cd "$root/build-asan" && ctest --output-on-failure -j"$jobs" --timeout 600) || status=$?
matrix_reruns "$root/build-asan"
[ "$status" -eq 0 ] || exit "$status"

echo "== Stage 4: build and test what runs threads with ThreadSanitizer"
"$root/scripts/build.sh" "$root/build-tsan" --preset=tsan -- \
  quendrix-unit-sim quendrix-tool sim_port_tests sim_control_tests sim_link_tests link_tests \
  ops_sim_tests fault_matrix_tests long_run_bench scan_runner_tests
(cd "$root/build-tsan" && ctest --output-on-failure -j"$jobs" --timeout 900 -L threads) || status=$?
matrix_reruns "$root/build-tsan"
exit "$status"
