#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a given time,
# growing its checked-in corpus with what it finds.
#   scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET_NAME...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
"$root/scripts/setup.sh"
build="$root/build-fuzz"
# Only the fuzz targets: the tests are built and run by scripts/test.sh.
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUENDRIX_FUZZ=ON -DQUENDRIX_GUI=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target $(cut -d' ' -f1 "$build/fuzz-targets.txt")
while read -r name corpus; do
  [ -n "$name" ] || continue
  if [ $# -gt 0 ] && [[ " $* " != *" $name "* ]]; then continue; fi
  echo "== $name for ${seconds}s (corpus: ${corpus#$root/})"
  work=$(mktemp -d)
  "$build/bin/$name" -max_total_time="$seconds" -print_final_stats=1 "$work" "$corpus" 2>&1 |
    grep -E '^(#[0-9]+.*DONE|Done|stat::number_of_executed_units|==[0-9]+==ERROR|SUMMARY)' || true
  # Keep only inputs that add coverage.
  "$build/bin/$name" -merge=1 "$corpus" "$work" >/dev/null 2>&1 || true
  rm -rf "$work"
done < "$build/fuzz-targets.txt"
