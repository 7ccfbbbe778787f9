#!/usr/bin/env bash
# Makes the Windows Installer package of a Windows program folder with
# Debian's wixl (packaging/windows/quendrix.wxs):
#   scripts/windows-msi.sh FOLDER VERSION ICON DATAFOLDER_TOOL OUTPUT
# FOLDER is the program folder that scripts/windows.sh makes (dist/Quendrix);
# every file in it is installed. DATAFOLDER_TOOL (the build's
# quendrix-datafolder.exe, which sets up the data folder) goes into the
# package's Binary table, not into the program folder: the package runs it
# from there (packaging/windows/quendrix.wxs says why).
# VERSION is the product version (one to three numbers, as Windows Installer
# compares them). scripts/windows.sh runs it;
# scripts/windows-smoke.sh runs it again with a higher version to try an
# upgrade.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -ne 5 ]; then
  echo "usage: $0 FOLDER VERSION ICON DATAFOLDER_TOOL OUTPUT" >&2
  exit 2
fi
folder=$(cd "$1" && pwd)
version=$2
icon=$3
tool=$4
output=$5
wxs="$root/packaging/windows/quendrix.wxs"

[[ "$version" =~ ^[0-9]+(\.[0-9]+){0,2}$ ]] || {
  echo "windows-msi.sh: the version must be one to three numbers: $version" >&2
  exit 2
}
[ -f "$folder/quendrix.exe" ] || { echo "windows-msi.sh: no quendrix.exe in $folder" >&2; exit 1; }

# One product code per version, the same whenever that version is built: a
# second build of one version then counts as the same product, never as a
# second one installed beside it. Derived from the upgrade code, which
# stays the same for every version.
upgrade_code=$(sed -n 's/.*UpgradeCode="\([0-9A-Fa-f-]*\)".*/\1/p' "$wxs")
[ -n "$upgrade_code" ] || { echo "windows-msi.sh: no UpgradeCode in $wxs" >&2; exit 1; }
product_code=$(python3 -c 'import sys, uuid; print(str(uuid.uuid5(uuid.UUID(sys.argv[1]), "Quendrix " + sys.argv[2])).upper())' \
  "$upgrade_code" "$version")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The program folder's files, one component each (component codes derived
# from the path, so they stay the same from version to version).
find "$folder" -type f | LC_ALL=C sort |
  wixl-heat --prefix "$folder/" --directory-ref INSTALLDIR --component-group ProgramFiles \
    --var var.SourceDir --win64 >"$work/files.wxs"

# wixl looks for the sources relative to the current folder only.
ln -s "$folder" "$work/files"
cp "$icon" "$work/quendrix.ico"
cp "$tool" "$work/quendrix-datafolder.exe"
mkdir -p "$(dirname "$output")"
output=$(cd "$(dirname "$output")" && pwd)/$(basename "$output")
# wixl notes a Start menu entry that is not advertised as "unimplemented",
# yet writes it as it should (a plain shortcut): that note is left out.
(cd "$work" && wixl --arch x64 -D Version="$version" -D ProductCode="$product_code" \
  -D SourceDir=files -D Icon=quendrix.ico -D DataFolderTool=quendrix-datafolder.exe -D Win64=yes \
  -o "$output" "$wxs" files.wxs 2>"$work/wixl.log") || { cat "$work/wixl.log" >&2; exit 1; }
grep -v 'builder.vala:[0-9]*: unimplemented$' "$work/wixl.log" >&2 || true
# The custom actions that run it from the Binary table, which wixl cannot
# write (an EXE from the Binary table); imported whole, over anything wixl
# wrote into that table.
msibuild "$output" -i "$root/packaging/windows/CustomAction.idt"
actions=$(msiinfo export "$output" CustomAction | tr -d '\r')
for action in LinkDataFolder UnlinkDataFolder; do
  grep -q "^$action	[0-9]*	DataFolderTool	" <<<"$actions" || {
    echo "windows-msi.sh: the custom action $action did not reach $output" >&2
    exit 1
  }
done
