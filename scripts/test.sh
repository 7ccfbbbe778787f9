#!/usr/bin/env bash
# Installs what is missing, then builds and runs the whole test suite: an
# ordinary build with warnings as errors; the parts that need no window
# cross-built for Windows and run under Wine; and a build with
# AddressSanitizer and UndefinedBehaviorSanitizer, in which any report fails
# its test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
jobs=$(nproc)

echo "== Stage 1: build and test"
"$root/scripts/build.sh" "$root/build" -DQUENDRIX_WERROR=ON
(cd "$root/build" && ctest --output-on-failure -j"$jobs" --timeout 300)

echo "== Stage 2: build for Windows (MinGW-w64) what needs no window, test under Wine"
"$root/scripts/test-windows.sh" "$root/build-win" -DQUENDRIX_WERROR=ON

echo "== Stage 3: build and test with AddressSanitizer and UndefinedBehaviorSanitizer"
"$root/scripts/build.sh" "$root/build-asan" -DQUENDRIX_WERROR=ON -DQUENDRIX_SANITIZE=ON
(cd "$root/build-asan" && ctest --output-on-failure -j"$jobs" --timeout 600)
