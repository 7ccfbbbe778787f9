#!/usr/bin/env bash
# Installs, from Debian's packages, whatever the build, the tests and the
# demonstration need and is not yet on this machine. Safe to run again.
#   scripts/setup.sh [PACKAGE...]
# With package names, installs those instead (for scripts with needs of
# their own, such as scripts/windows.sh).
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev nlohmann-json3-dev librsvg2-bin
  libgtest-dev libgmock-dev
  fonts-dejavu-core
  xvfb xauth imagemagick
  clang libclang-rt-14-dev clang-format
  mingw-w64 g++-mingw-w64-x86-64-posix wine wine64 osslsigncode openssl
  python3 procps tzdata
  lintian
)
if [ $# -gt 0 ]; then
  packages=("$@")
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "These packages are missing: ${missing[*]}" >&2
  echo "Install them with:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends "${missing[@]}"
