#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors, and runs
# the whole test suite.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
build="$root/build"
"$root/scripts/build.sh" "$build" -DQUENDRIX_WERROR=ON
cd "$build"
ctest --output-on-failure -j"$(nproc)" --timeout 300
