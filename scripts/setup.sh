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
  python3 procps tzdata locales
  lintian
)
# The locales the guide names: the tests show the windows, and read and write
# the numbers, in each of them.
locales=(en_GB.UTF-8 pl_PL.UTF-8 ru_RU.UTF-8 el_GR.UTF-8 vi_VN.UTF-8)
own_packages=0
if [ $# -gt 0 ]; then
  packages=("$@")
  own_packages=1
fi

# Generates those of the locales that this machine lacks (as root).
generate_locales() {
  [ "$own_packages" -eq 0 ] || return 0
  local wanted=()
  for l in "${locales[@]}"; do
    # locale -a spells the codeset "utf8".
    if ! locale -a 2>/dev/null | grep -qx "${l%.UTF-8}.utf8"; then
      wanted+=("$l")
    fi
  done
  [ ${#wanted[@]} -gt 0 ] || return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "These locales are not generated: ${wanted[*]} (the tests that need them skip)" >&2
    return 0
  fi
  for l in "${wanted[@]}"; do
    if ! grep -qx "$l UTF-8" /etc/locale.gen 2>/dev/null; then
      echo "$l UTF-8" >>/etc/locale.gen
    fi
  done
  locale-gen
}

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  generate_locales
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
generate_locales
