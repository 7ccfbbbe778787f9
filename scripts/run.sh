#!/usr/bin/env bash
# Installs what is missing, builds, and runs the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
build="$root/build"
"$root/scripts/build.sh" "$build"
# Until the desktop program exists: decode a sample tag with the companion tool.
sample="0000019A0A92002A00002A0141000200100000000000010100000000414231322020202000205037254C60BD254D00000064006400000000"
exec "$build/bin/quendrix-tool" decode "${sample:0:104}"
