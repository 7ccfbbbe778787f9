#!/usr/bin/env bash
# Makes the Windows package on Debian 12:
#   scripts/windows.sh [BUILD_DIR]
# 1. Installs the Debian packages it needs (MinGW-w64, NSIS, ...) and a
#    deb-src entry for Debian's Qt source, when they are missing.
# 2. Builds Qt 6 (Core, Gui, Widgets, the Windows plugins) for MinGW from
#    Debian's qt6-base source, with the host's Qt tools of the same version,
#    into a cache folder outside the repository. Only once: about 25 minutes
#    on 2 cores. The cache is ${XDG_CACHE_HOME:-~/.cache}/quendrix, or
#    QUENDRIX_WINDOWS_CACHE.
# 3. Cross-builds quendrix.exe and quendrix-tool.exe against it and makes, in
#    BUILD_DIR/dist (BUILD_DIR defaults to build-windows):
#      Quendrix/                         the self-contained program folder
#      Quendrix-<version>-windows.zip    that folder, zipped
#      Quendrix-<version>-setup.exe      the installer (NSIS)
#      Quendrix-<version>.msi            the Windows Installer package for
#                                        managed deployment (wixl)
# 4. Signs the programs, their DLLs and both installers when it is given a
#    code-signing certificate (scripts/windows-sign.sh says how); without
#    one it makes them unsigned and says so.
# Safe to run again: what is done is not done twice.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build-windows"}
cache=${QUENDRIX_WINDOWS_CACHE:-"${XDG_CACHE_HOME:-$HOME/.cache}/quendrix"}
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
qt="$cache/qt6-mingw"
jobs=$(nproc)

say() { echo "windows.sh: $*"; }

# --- 1. Packages ---------------------------------------------------------
packages=(
  cmake ninja-build ccache xz-utils zip
  mingw-w64 g++-mingw-w64-x86-64-posix
  qt6-base-dev qt6-base-dev-tools nlohmann-json3-dev
  librsvg2-bin icoutils nsis wixl msitools osslsigncode python3
)
"$root/scripts/setup.sh" "${packages[@]}"

# The host's Qt version is the version of Qt that is built for Windows: the
# cross build runs the host's moc and rcc.
host_qt=$(dpkg-query -W -f='${Version}' qt6-base-dev)
qt_version=${host_qt%%+*}

qt_complete() {
  [ -f "$qt/lib/cmake/Qt6Widgets/Qt6WidgetsConfig.cmake" ] &&
    [ -f "$qt/bin/Qt6Widgets.dll" ] &&
    [ -f "$qt/plugins/platforms/qwindows.dll" ] &&
    [ -f "$qt/lib/cmake/Qt6/qt.toolchain.cmake" ]
}

# --- 2. Qt for MinGW -----------------------------------------------------
if qt_complete; then
  say "Qt $qt_version for MinGW is built already: $qt"
else
  mkdir -p "$cache/src"
  tarball=$(ls "$cache/src"/qt6-base_"$qt_version"*.orig.tar.xz 2>/dev/null | head -n 1 || true)
  if [ -z "$tarball" ]; then
    # A deb-src entry with the same archive and suite as the deb entry.
    if ! apt-get source --print-uris qt6-base >/dev/null 2>&1; then
      uri=$(awk '/^URIs:/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources)
      suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
      say "adding a deb-src entry for $uri $suite"
      cat >/etc/apt/sources.list.d/debian-src.sources <<EOF
Types: deb-src
URIs: $uri
Suites: $suite
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
      apt-get update
    fi
    (cd "$cache/src" && apt-get source --download-only "qt6-base=$host_qt")
    tarball=$(ls "$cache/src"/qt6-base_"$qt_version"*.orig.tar.xz | head -n 1)
  fi
  srcdir="$cache/qtbase-everywhere-src-$qt_version"
  if [ ! -f "$srcdir/configure" ]; then
    say "unpacking $tarball"
    tar -C "$cache" -xf "$tarball"
  fi
  # The toolchain the Qt build remembers; the project build names its own.
  cp "$toolchain" "$cache/mingw-toolchain.cmake"
  mkdir -p "$cache/qt-build"
  if [ ! -f "$cache/qt-build/CMakeCache.txt" ]; then
    # Only what the program uses. tabletevent is off because Debian's source
    # leaves out the wintab headers that the Windows plugin would need; it
    # must be a CMake variable from the first configure to reach the cache.
    (cd "$cache/qt-build" && "$srcdir/configure" -xplatform win32-g++ -qt-host-path /usr \
      -prefix "$qt" -release -opensource -confirm-license -nomake examples -nomake tests \
      -no-feature-sql -no-feature-network -no-feature-dbus -no-opengl -no-feature-printsupport \
      -no-feature-concurrent -no-feature-xml -no-feature-testlib -no-feature-vulkan \
      -- -DCMAKE_TOOLCHAIN_FILE="$cache/mingw-toolchain.cmake" \
      -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake -DFEATURE_tabletevent=OFF)
  fi
  say "building Qt $qt_version for MinGW (about 25 minutes on 2 cores)"
  nice cmake --build "$cache/qt-build" --parallel "$jobs"
  cmake --install "$cache/qt-build"
  qt_complete || { say "the Qt build did not install what the program needs" >&2; exit 1; }
fi

# --- 3. Quendrix for Windows ---------------------------------------------
# nlohmann-json is header-only, but its CMake package names /usr/include,
# which would put the host's C library headers into the cross build. A
# folder of its own holds only its headers (a link) and its package files,
# which find the headers relative to themselves.
json_config=$(dpkg -L nlohmann-json3-dev | grep '/nlohmann_jsonConfig.cmake$' | head -n 1)
json_stage="$build/nlohmann-json"
mkdir -p "$json_stage/include" "$json_stage/share/cmake/nlohmann_json"
ln -sfn /usr/include/nlohmann "$json_stage/include/nlohmann"
cp "$(dirname "$json_config")"/*.cmake "$json_stage/share/cmake/nlohmann_json/"
json_dir="$json_stage/share/cmake/nlohmann_json"
# Qt's toolchain file puts the Qt folder into the search roots and loads the
# project's MinGW toolchain. -O2 as in the Linux build: at -O3 GCC 12 warns
# falsely (-Wrestrict) about assigning a literal to a std::string.
BUILD_TYPE=Release nice "$root/scripts/build.sh" "$build" \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
  -DQT_CHAINLOAD_TOOLCHAIN_FILE="$toolchain" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -Dnlohmann_json_DIR="$json_dir" \
  -DQUENDRIX_QT=ON -DQUENDRIX_GUI=ON -DQUENDRIX_WERROR=ON

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
dist="$build/dist"
folder="$dist/Quendrix"
zipfile="$dist/Quendrix-$version-windows.zip"
setup="$dist/Quendrix-$version-setup.exe"
msi="$dist/Quendrix-$version.msi"
icon="$build/src/app/windows/quendrix.ico"

# A fresh folder each time, so that nothing of an older build stays in it.
rm -rf "$folder"
cmake --install "$build" --prefix "$folder" --strip >/dev/null
# The DLLs come with their debugging sections (the MinGW runtime's are most
# of their size): the package goes without them.
find "$folder" -name '*.dll' -exec x86_64-w64-mingw32-strip --strip-unneeded {} +
# The MSI's helper for the data folder: in the MSI only, not in the folder.
datafolder_tool="$build/msi/quendrix-datafolder.exe"
mkdir -p "$build/msi"
x86_64-w64-mingw32-strip --strip-unneeded -o "$datafolder_tool" "$build/bin/quendrix-datafolder.exe"

# --- 4. Signing (before anything is packed, so that the packages hold the
# signed programs) ---------------------------------------------------------
nsis_sign=()
if "$root/scripts/windows-sign.sh" --configured; then
  say "signing the programs and DLLs with $QUENDRIX_SIGN_PKCS12"
  find "$folder" \( -name '*.exe' -o -name '*.dll' \) -exec "$root/scripts/windows-sign.sh" {} +
  "$root/scripts/windows-sign.sh" "$datafolder_tool"
  # makensis signs the uninstaller it builds into the installer.
  nsis_sign=(-DSIGN="$root/scripts/windows-sign.sh")
  signed=yes
else
  signed=no
fi

rm -f "$zipfile"
(cd "$dist" && zip -qr -X "$zipfile" Quendrix)

rm -f "$setup"
makensis -V2 -DVERSION="$version" -DSOURCE="$folder" \
  -DICON="$icon" -DOUTFILE="$setup" "${nsis_sign[@]}" \
  "$root/packaging/windows/quendrix.nsi"

rm -f "$msi"
"$root/scripts/windows-msi.sh" "$folder" "$version" "$icon" "$datafolder_tool" "$msi"

if [ "$signed" = yes ]; then
  "$root/scripts/windows-sign.sh" "$setup" "$msi"
fi

say "made:"
echo "  $folder"
echo "  $zipfile"
echo "  $setup"
echo "  $msi"
if [ "$signed" = yes ]; then
  say "signed with $QUENDRIX_SIGN_PKCS12${QUENDRIX_SIGN_TIMESTAMP:+, time-stamped by $QUENDRIX_SIGN_TIMESTAMP}"
else
  say "NOT signed: no certificate given (QUENDRIX_SIGN_PKCS12 and its password; see scripts/windows-sign.sh)"
fi
