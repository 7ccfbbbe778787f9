#!/usr/bin/env bash
# Builds the config fuzzers with clang and runs each for a while (default 60 s
# each). New inputs go to a scratch folder; copy the interesting ones into
# corpus/<target>/ by hand (libFuzzer's -merge=1 keeps only new coverage):
#   fuzz/config/run-fuzzers.sh [SECONDS] [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
seconds=${1:-60}
build=${2:-"$root/build-fuzz"}
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUENDRIX_FUZZ=ON -DQUENDRIX_GUI=OFF >/dev/null
cmake --build "$build" -j2 --target fuzz_config_settings_file fuzz_config_list_file
for target in settings_file list_file; do
  scratch="$build/fuzz-scratch/$target"
  mkdir -p "$scratch"
  echo "== $target: $seconds s"
  "$build/bin/fuzz_config_$target" -max_total_time="$seconds" -timeout=10 \
    "$scratch" "$here/corpus/$target"
done
