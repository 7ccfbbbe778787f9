#!/usr/bin/env bash
# Installs what is missing, builds, and runs the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
build="$root/build"
"$root/scripts/build.sh" "$build"
# Until the desktop program exists: decode a sample tag with the companion tool.
sample="FEEFFE000A92002A00002A0141020A050A920000012C10EA20202020414231320020503726""6C60BD0000000000960064""5A00007B"
exec "$build/bin/quendrix-tool" decode "$sample"
