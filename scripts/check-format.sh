#!/usr/bin/env bash
# Fails when a tracked C++ source does not match the checked-in .clang-format;
# `clang-format -i FILE` fixes one.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
echo "formatting: every tracked source matches .clang-format"
