#!/usr/bin/env bash
# Smoke test of the Windows package under Wine, on a virtual X display:
#   scripts/windows-smoke.sh [BUILD_DIR] [STARTS]
# BUILD_DIR is the folder of scripts/windows.sh (default build-windows).
# In a fresh Wine prefix it installs the package silently for the current
# user, publishes the simulated unit as COM1, starts the installed
# quendrix.exe from another folder and checks that
#   - the window "Quendrix v1.1" appears, with no error box before it;
#   - Quendrix.ini is created beside the program;
#   - "Read TAG Info" reads the unit's tag and writes a CSV row;
#   - when the unit vanishes, "Read TAG Info" shows an error box and the
#     program keeps running.
# Screenshots go to BUILD_DIR/smoke/*.png: look at them.
# Then it measures the time from start to the main window shown, STARTS
# times (default 5) each, for quendrix.exe under Wine and for the Linux
# build's installed program on the same display.
# Last, the Windows Installer package, per machine, in a prefix of its own:
#   - refused while the NSIS installer's per-machine install is there, and
#     the NSIS installer refused for all users while the MSI's is;
#   - "msiexec /i ... /qn": the programs in Program Files, the data folder in
#     ProgramData, a Start menu entry; the program starts and writes a CSV row;
#   - a newer MSI (made here from the same folder with a higher version)
#     replaces it and keeps the settings, lists and logs byte for byte; the
#     older one is then refused (no downgrade);
#   - "msiexec /x ... /qn" removes the programs and leaves that data.
# With QUENDRIX_SMOKE_SIGNER naming a certificate (PEM), it first checks that
# every program and DLL of the package, the NSIS installer, the uninstaller
# it installs and the MSI carry a signature that osslsigncode verifies
# against that certificate; the rest then runs the signed programs.
# Needs the Linux build (build/, for the simulated unit and the Linux
# program); QUENDRIX_LINUX_BUILD names another. Not part of CI: it needs
# the Windows package, which takes long to make.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-"$root/build-windows"}" && pwd)
starts=${2:-5}
linux_build=$(cd "${QUENDRIX_LINUX_BUILD:-"$root/build"}" && pwd)
sim="$linux_build/bin/quendrix-unit-sim"
setup=$(ls "$build"/dist/Quendrix-*-setup.exe 2>/dev/null | head -n 1 || true)
[ -n "$setup" ] || { echo "windows-smoke.sh: no installer in $build/dist (run scripts/windows.sh)" >&2; exit 1; }
msi=$(ls "$build"/dist/Quendrix-*.msi 2>/dev/null | head -n 1 || true)
datafolder_tool="$build/msi/quendrix-datafolder.exe"
[ -n "$msi" ] && [ -f "$datafolder_tool" ] ||
  { echo "windows-smoke.sh: no MSI in $build/dist (run scripts/windows.sh)" >&2; exit 1; }
[ -x "$sim" ] || { echo "windows-smoke.sh: no simulated unit at $sim (build the Linux tree)" >&2; exit 1; }
"$root/scripts/setup.sh" wine wine64 fonts-wine fonts-dejavu-core xvfb x11-utils xdotool imagemagick \
  wixl msitools python3 osslsigncode

work="$build/smoke"
rm -rf "$work"
mkdir -p "$work/elsewhere"
export WINEPREFIX="$work/wineprefix" WINEDEBUG=-all

pids=()
sim_pid=
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  import -window root "$work/failed.png" 2>/dev/null && echo "  screen: $work/failed.png" >&2
  exit 1
}
ok() { echo "ok: $*"; }
shot() { import -window root "$work/$1.png"; echo "  screenshot: $work/$1.png"; }
now_ms() { date +%s%3N; }

# verify_signed FILE...: each must verify against $QUENDRIX_SMOKE_SIGNER.
verify_signed() {
  local file
  for file in "$@"; do
    osslsigncode verify -CAfile "$QUENDRIX_SMOKE_SIGNER" -in "$file" >"$work/verify.log" 2>&1 ||
      fail "$file carries no signature that verifies against $QUENDRIX_SMOKE_SIGNER: $(tail -n 3 "$work/verify.log")"
  done
}
if [ -n "${QUENDRIX_SMOKE_SIGNER:-}" ]; then
  mapfile -t signed_files < <(find "$build/dist/Quendrix" -name '*.exe' -o -name '*.dll')
  signed_files+=("$datafolder_tool" "$setup" "$msi")
  verify_signed "${signed_files[@]}"
  ok "${#signed_files[@]} programs, DLLs and installers are signed by $QUENDRIX_SMOKE_SIGNER"
fi

# --- A virtual display ---
exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
read -r -t 10 display <&"$displayfd" || fail "Xvfb did not start"
export DISPLAY=":$display"

# X window ids whose name is exactly $1 (the windows Wine maps).
windows_named() {
  xwininfo -root -tree 2>/dev/null | grep -F "\"$1\": (" | awk '{print $1}' || true
}
# Waits up to $2 seconds for a window named $1; prints its id.
wait_window() {
  local deadline=$(($(date +%s) + $2)) id
  while [ "$(date +%s)" -le "$deadline" ]; do
    id=$(windows_named "$1" | head -n 1)
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    sleep 0.05
  done
  return 1
}

# --- A fresh prefix, set up like a user's PC ---
unit_link="$work/unit-com1"
unit_control="$work/unit-control"
# A new Wine prefix at $WINEPREFIX with the user's own regional formats, a
# dialog font that Qt can draw with, and the simulated unit (published at
# $unit_link) as COM1. Wine is restarted at the end, so that it reads the
# port.
prepare_prefix() {
  wineboot -i >"$WINEPREFIX-wineboot.log" 2>&1

  # The user's own regional formats, unlike the prefix's en-US ones: the log
  # must show dates and times as the user set them.
  local intl='HKCU\Control Panel\International'
  wine reg add "$intl" /v sShortDate /d dd.MM.yyyy /f >/dev/null
  wine reg add "$intl" /v sTimeFormat /d HH:mm:ss /f >/dev/null

  # Wine's stand-in for the dialog font (MS Shell Dlg -> Tahoma from
  # fonts-wine) gives Qt metrics under which line edits, spin boxes and date
  # edits draw no text; DejaVu Sans, through fontconfig, shows them. Wine
  # only: real Windows has its own fonts.
  local fonts='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes'
  wine reg add "$fonts" /v "MS Shell Dlg" /d "DejaVu Sans" /f >/dev/null
  wine reg add "$fonts" /v "MS Shell Dlg 2" /d "DejaVu Sans" /f >/dev/null

  # Wine links COM1 to the machine's first serial port (/dev/ttyS0) whenever
  # it starts, over any link made by hand; its Ports key names another
  # device for COM1. The unit publishes its pseudo-terminal under a fixed
  # name, so a restarted unit is found there again.
  wine reg add 'HKLM\Software\Wine\Ports' /v COM1 /d "$unit_link" /f >/dev/null
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  # Started here, kept running between the programs and with its own output
  # (it reports its objects as programs end) kept out of this script's.
  wineserver -p >/dev/null 2>&1
}
prepare_prefix

# --- Install for the current user ---
wine "$setup" /S
instdir_win=$(wine reg query 'HKCU\Software\Quendrix' /v InstallDir | tr -d '\r' |
  sed -n 's/.*InstallDir *REG_SZ *//p')
[ -n "$instdir_win" ] || fail "the installer recorded no install folder"
instdir=$(winepath -u "$instdir_win" | tr -d '\r')
instdir=${instdir%/}
for f in quendrix.exe quendrix-tool.exe Qt6Widgets.dll platforms/qwindows.dll Uninstall.exe examples/tagmethods.txt; do
  [ -f "$instdir/$f" ] || fail "$f is not installed in $instdir"
done
find "$WINEPREFIX/drive_c/users" -name Quendrix.lnk | grep -q . || fail "no Start menu entry"
[ ! -e "$instdir/Quendrix.ini" ] || fail "the installer made a settings file"
ok "installed for the current user in $instdir_win, with a Start menu entry"
if [ -n "${QUENDRIX_SMOKE_SIGNER:-}" ]; then
  verify_signed "$instdir/Uninstall.exe"
  ok "the installed uninstaller is signed too"
fi
# As the user guide says: the example lists, copied beside the program.
cp "$instdir"/examples/tag*.txt "$instdir/"

# --- The simulated unit as COM1 ---
start_unit() {
  rm -f "$unit_link"
  rm -f "$unit_control"
  "$sim" --link "$unit_link" --memory --control "$unit_control" </dev/null >"$work/unit.log" 2>&1 &
  sim_pid=$!
  pids+=("$sim_pid")
  for _ in $(seq 1 100); do
    grep -q '^serving' "$work/unit.log" 2>/dev/null && return 0
    sleep 0.1
  done
  fail "the simulated unit did not start: $(cat "$work/unit.log")"
}
start_unit

# Starts the program EXE from another folder and waits for its window with
# no message box before it; sets $program and $main.
start_program() {
  cd "$work/elsewhere"
  wine "$1" >>"$work/quendrix.log" 2>&1 &
  program=$!
  pids+=("$program")
  main=$(wait_window "Quendrix v1.1" 60) || fail "no window \"Quendrix v1.1\" within 60 s"
  sleep 1
  [ -z "$(windows_named Quendrix)" ] || fail "a message box came up at start (port not opened?)"
}
stop_program() {
  kill "$program" 2>/dev/null || true
  wait "$program" 2>/dev/null || true
  while [ -n "$(windows_named "Quendrix v1.1")" ]; do sleep 0.05; done
}

# "Read TAG Info" lies centred below the group boxes, 97 pixels above the
# bottom of the client area (its centre at 428, 572 of the 857 x 669 area).
click_read() {
  local geometry w h
  geometry=$(xwininfo -id "$main")
  w=$(sed -n 's/^ *Width: //p' <<<"$geometry")
  h=$(sed -n 's/^ *Height: //p' <<<"$geometry")
  xdotool mousemove --window "$main" $((w / 2)) $((h - 669 + 572)) click 1
}
# Clicks "Read TAG Info" and waits for the CSV read log CSV to hold ROWS rows.
read_tag() {
  local csv=$1 rows=$2 have
  click_read
  for _ in $(seq 1 100); do
    [ -f "$csv" ] && [ "$(wc -l <"$csv")" -gt "$rows" ] && break
    sleep 0.1
  done
  [ -f "$csv" ] || fail "no CSV read log $csv after Read TAG Info"
  have=$(($(wc -l <"$csv") - 1))
  [ "$have" -eq "$rows" ] || fail "the CSV read log has $have rows, not $rows"
  tail -n 1 "$csv" | grep -Eq '^[0-3][0-9]\.[01][0-9]\.20[0-9]{2}( [0-2][0-9]:[0-5][0-9]:[0-5][0-9])?,' ||
    fail "the CSV row's time is not in the user's format (dd.MM.yyyy HH:mm:ss): $(tail -n 1 "$csv" | cut -d, -f1)"
}
today=$(date +%Y%m%d)

# --- Start from another folder ---
start_program "$instdir/quendrix.exe"
shot 01-started
ok "the window \"Quendrix v1.1\" is shown"
[ -f "$instdir/Quendrix.ini" ] || fail "no Quendrix.ini beside the program"
[ ! -e "$work/elsewhere/Quendrix.ini" ] || fail "Quendrix.ini was made in the current folder"
ok "Quendrix.ini was created beside the program"

# --- Read a tag ---
csv="$instdir/TagLogs/Tag_Read_$today.csv"
# The tag's sample reference is "ŁÓDŹ1" in Windows-1250 (bytes A3 D3 44 8F 31):
# a program on a Polish system (LC_ALL=pl_PL.UTF-8 for Wine) shows it so, a
# Western European one other letters; either way the CSV row keeps the bytes.
field_tag=$("$sim" ctl "$unit_control" tags | awk '/ in-field$/ {print $1}')
[ -n "$field_tag" ] || fail "the simulated unit has no tag in the field"
"$sim" ctl "$unit_control" set "$field_tag" 7 202020A3 >/dev/null
"$sim" ctl "$unit_control" set "$field_tag" 8 D3448F31 >/dev/null
read_tag "$csv" 1
LC_ALL=C grep -q "$(printf ',"\xA3\xD3D\x8F1",')" "$csv" ||
  fail "the CSV row does not hold the tag's sample reference bytes"
sleep 0.5
shot 02-tag-read
import -window "$main" "$work/main-window.png"
ok "Read TAG Info read the tag and wrote a CSV row: $(tail -n 1 "$csv" | cut -c1-80)..."

# --- The unit vanishes ---
kill "$sim_pid"
wait "$sim_pid" 2>/dev/null || true
click_read
box=$(wait_window Quendrix 30) || fail "no error box after the unit vanished"
sleep 0.5
shot 03-unit-gone
kill -0 "$program" 2>/dev/null || fail "the program ended"
# Its OK button: at the right of its bottom row, inside the margins.
box_w=$(xwininfo -id "$box" | sed -n 's/^ *Width: //p')
box_h=$(xwininfo -id "$box" | sed -n 's/^ *Height: //p')
xwininfo -id "$box" | grep -E 'Absolute|Width|Height' >"$work/box-geometry.txt"
xdotool mousemove --window "$box" $((box_w - 48)) $((box_h - 22)) click 1
sleep 1
# Without a window manager the first click may only activate the box.
if [ -n "$(windows_named Quendrix)" ]; then
  xdotool click 1
  sleep 1
fi
if [ -n "$(windows_named Quendrix)" ]; then
  xdotool key Return
fi
sleep 1
[ -z "$(windows_named Quendrix)" ] || fail "the error box did not close"
[ -n "$(windows_named "Quendrix v1.1")" ] || fail "the main window is gone"
kill -0 "$program" 2>/dev/null || fail "the program ended after the error box"
shot 04-after-error
ok "the unit vanished: an error box, and the program still runs"
stop_program

# Runs the NSIS uninstaller of FOLDER silently for MODE (/CurrentUser or
# /AllUsers) and waits for it to end: it runs from a copy of itself and
# returns at once; its last step removes its registration (under HKCU or
# HKLM).
nsis_uninstall() {
  local root=HKCU
  [ "$2" = /AllUsers ] && root=HKLM
  wine "$1/Uninstall.exe" /S "$2"
  for _ in $(seq 1 100); do
    wine reg query "$root\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quendrix" \
      >/dev/null 2>&1 || break
    sleep 0.2
  done
  [ ! -e "$1/quendrix.exe" ] || fail "the uninstaller left $1/quendrix.exe"
}

# --- Uninstall and install again: the settings, lists and logs stay ---
data=("$instdir/Quendrix.ini" "$instdir"/tag*.txt "$csv")
before=$(md5sum "${data[@]}")
nsis_uninstall "$instdir" /CurrentUser
[ ! -e "$instdir/Qt6Core.dll" ] || fail "the uninstaller left the Qt DLLs"
find "$WINEPREFIX/drive_c/users" -name Quendrix.lnk | grep -q . && fail "the uninstaller left the Start menu entry"
[ "$(md5sum "${data[@]}")" = "$before" ] || fail "uninstalling changed the settings, lists or logs"
ok "uninstalled: programs and Start menu entry gone, settings, lists and logs kept"
wine "$setup" /S
[ -f "$instdir/quendrix.exe" ] || fail "installing again did not install quendrix.exe"
[ "$(md5sum "${data[@]}")" = "$before" ] || fail "installing again changed the settings, lists or logs"
ok "installed again over them: settings, lists and logs unchanged"

# --- Start-up time: Windows program under Wine, Linux program natively ---
start_unit
measure() { # label, command...: time from start to "Quendrix v1.1", STARTS times
  local label=$1 times=() t0 t1 pid
  shift
  for _ in $(seq 1 "$starts"); do
    t0=$(now_ms)
    "$@" >/dev/null 2>&1 &
    pid=$!
    wait_window "Quendrix v1.1" 60 >/dev/null || fail "$label: no window within 60 s"
    t1=$(now_ms)
    times+=($((t1 - t0)))
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    while [ -n "$(windows_named "Quendrix v1.1")" ]; do sleep 0.05; done
  done
  printf '%s\n' "${times[@]}" | sort -n | awk -v label="$label" '
    { t[NR] = $1 } END { printf "%-34s median %5d ms   min %5d ms   max %5d ms   (%d starts)\n",
      label, t[int((NR + 1) / 2)], t[1], t[NR], NR }'
}
# The Linux program, installed as a user would, with the unit as its COM1.
linux="$work/linux"
cmake --install "$linux_build" --prefix "$linux" >/dev/null
mkdir -p "$linux/ports"
ln -sf "$unit_link" "$linux/ports/COM1"

echo "Start to window shown (the same Xvfb display, the simulated unit on COM1):"
measure "quendrix.exe under Wine (warm)" wine "$instdir/quendrix.exe"
measure "quendrix on Linux" "$linux/quendrix"

# --- The Windows Installer package, per machine, in a prefix of its own ---
# Wine 8 makes no symbolic links (it reports them made) and keeps no access
# lists on folders, so under Wine the program folder gets no links and the
# program keeps its settings, lists and logs beside itself in Program Files,
# which Wine lets it write. What is shown here is the install, the upgrade
# and the uninstall, and that they leave that data (and the data folder's)
# as it was; the links and rights are checked on a real PC
# (docs/windows-acceptance.md).
wineserver -k >/dev/null 2>&1 || true
export WINEPREFIX="$work/msi-prefix"
prepare_prefix
msi_props=$(msiinfo export "$msi" Property | tr -d '\r')
msi_property() { awk -F'\t' -v name="$1" '$1 == name { print $2 }' <<<"$msi_props"; }
version=$(msi_property ProductVersion)
product=$(msi_property ProductCode)
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
# msiexec ACTION PACKAGE LOG: quietly, with a full log in $work/msi-LOG.log.
# msiexec writes its log in the language of the locale it runs in, and the
# checks read the log's English words: it runs in C whatever the program does.
msiexec_quiet() {
  LC_ALL=C.UTF-8 wine msiexec "$1" "$(winepath -w "$2" | tr -d '\r')" /qn \
    /l*v "$(winepath -w "$work/msi-$3.log" | tr -d '\r')" >/dev/null 2>&1
}
registered_version() { # the DisplayVersion of product CODE, empty when not installed
  wine reg query "$uninstall_key\\$1" /v DisplayVersion 2>/dev/null | tr -d '\r' |
    sed -n 's/.*DisplayVersion *REG_SZ *//p'
}
pf="$WINEPREFIX/drive_c/Program Files/Quendrix"
pd="$WINEPREFIX/drive_c/ProgramData/Quendrix"

# Not over the NSIS installer's per-machine install, which owns that folder.
wine "$setup" /S /AllUsers
[ -f "$pf/quendrix.exe" ] || fail "the setup program did not install for all users"
if msiexec_quiet /i "$msi" refused; then
  fail "the MSI installed over the setup program's per-machine install"
fi
[ -z "$(registered_version "$product")" ] || fail "the refused MSI registered itself"
nsis_uninstall "$pf" /AllUsers
ok "the MSI is refused while the setup program's per-machine install is there"

msiexec_quiet /i "$msi" install || fail "msiexec /i $msi /qn failed (log: $work/msi-install.log)"
for f in quendrix.exe quendrix-tool.exe Qt6Widgets.dll platforms/qwindows.dll \
  styles/qwindowsvistastyle.dll examples/tagmethods.txt; do
  [ -f "$pf/$f" ] || fail "the MSI did not install $f in Program Files"
done
# Run as LocalSystem from the package's Binary table, never from the program
# folder.
[ ! -e "$pf/quendrix-datafolder.exe" ] || fail "the MSI installed its LocalSystem helper into the program folder"
[ -d "$pd/TagLogs" ] || fail "the MSI made no data folder $pd/TagLogs"
# Wine puts an all-users Start menu entry into the user's Start menu.
find "$WINEPREFIX/drive_c" -name Quendrix.lnk | grep -q . || fail "the MSI made no Start menu entry"
[ "$(registered_version "$product")" = "$version" ] || fail "Quendrix $version is not registered as installed"
grep -aq 'LinkDataFolder. Return value 1' "$work/msi-install.log" ||
  fail "the data folder's custom action did not run (log: $work/msi-install.log)"
[ ! -e "$pf/Quendrix.ini" ] || fail "the MSI made a settings file"
ok "msiexec /i: Quendrix $version installed per machine, data folder and Start menu entry made"
if wine "$setup" /S /AllUsers; then
  fail "the setup program installed for all users over the MSI's install"
fi
wine reg query "$uninstall_key\Quendrix" >/dev/null 2>&1 &&
  fail "the refused setup program registered itself"
[ ! -e "$pf/Uninstall.exe" ] || fail "the refused setup program installed its uninstaller"
ok "the setup program refuses to install for all users over the MSI's install"

# The lab's lists, where the user guide says to put them for everyone (and,
# for want of links under Wine, beside the program too).
cp "$pf"/examples/tag*.txt "$pd/"
cp "$pf"/examples/tag*.txt "$pf/"
start_program "$pf/quendrix.exe"
msi_csv="$pf/TagLogs/Tag_Read_$today.csv"
read_tag "$msi_csv" 1
sleep 0.5
shot 05-msi-tag-read
stop_program
[ -f "$pf/Quendrix.ini" ] || fail "no Quendrix.ini beside the program"
ok "the MSI's program starts and wrote a CSV row: $(tail -n 1 "$msi_csv" | cut -c1-80)..."
msi_data=("$pf/Quendrix.ini" "$pf"/tag*.txt "$msi_csv" "$pd"/tag*.txt)
before=$(md5sum "${msi_data[@]}")

# A newer version of the same program folder, told apart by a line in its
# examples' README.
newer_version=$(awk -F. '{ if (NF < 3) print $0 ".1"; else print $1 "." $2 "." ($3 + 1) }' <<<"$version")
newer="$work/newer"
rm -rf "$newer"
mkdir -p "$newer"
cp -r "$build/dist/Quendrix" "$newer/"
echo "Upgrade test package $newer_version" >>"$newer/Quendrix/examples/README.txt"
newer_msi="$newer/Quendrix-$newer_version.msi"
"$root/scripts/windows-msi.sh" "$newer/Quendrix" "$newer_version" \
  "$build/src/app/windows/quendrix.ico" "$datafolder_tool" "$newer_msi"
newer_product=$(msiinfo export "$newer_msi" Property | tr -d '\r' | awk -F'\t' '$1 == "ProductCode" { print $2 }')
msiexec_quiet /i "$newer_msi" upgrade || fail "msiexec /i $newer_msi /qn failed (log: $work/msi-upgrade.log)"
grep -q "Upgrade test package $newer_version" "$pf/examples/README.txt" ||
  fail "the upgrade did not replace the installed files"
[ -z "$(registered_version "$product")" ] || fail "Quendrix $version is still registered after the upgrade"
[ "$(registered_version "$newer_product")" = "$newer_version" ] || fail "Quendrix $newer_version is not registered"
[ "$(md5sum "${msi_data[@]}")" = "$before" ] || fail "the upgrade changed the settings, lists or logs"
ok "msiexec /i of $newer_version replaced $version; settings, lists and logs byte for byte the same"

start_program "$pf/quendrix.exe"
read_tag "$msi_csv" 2
stop_program
ok "the upgraded program appends to the kept log: 2 rows"
before=$(md5sum "${msi_data[@]}")

if msiexec_quiet /i "$msi" downgrade; then
  fail "the older MSI installed over the newer one"
fi
[ "$(registered_version "$newer_product")" = "$newer_version" ] || fail "the refused downgrade changed the install"
ok "the older MSI is refused over the newer one"

msiexec_quiet /x "$newer_msi" uninstall || fail "msiexec /x /qn failed (log: $work/msi-uninstall.log)"
for f in quendrix.exe quendrix-tool.exe quendrix-datafolder.exe Qt6Core.dll platforms examples; do
  [ ! -e "$pf/$f" ] || fail "the uninstall left $f"
done
find "$WINEPREFIX/drive_c" -name Quendrix.lnk | grep -q . && fail "the uninstall left the Start menu entry"
[ -z "$(registered_version "$newer_product")" ] || fail "Quendrix is still registered after the uninstall"
[ "$(md5sum "${msi_data[@]}")" = "$before" ] || fail "the uninstall changed the settings, lists or logs"
ok "msiexec /x: programs, Start menu entry and registration gone; settings, lists and logs kept"

# A program folder that users may change (under C:\, whose Authenticated
# Users may create and change folders): the helper the package runs as
# LocalSystem is not there to be replaced, and the uninstall finds the
# chosen folder again. (Wine keeps no rights: that users could replace a
# file there is for a real PC to show, docs/windows-acceptance.md.)
userdir="$WINEPREFIX/drive_c/Quendrix"
LC_ALL=C.UTF-8 wine msiexec /i "$(winepath -w "$newer_msi" | tr -d '\r')" /qn 'INSTALLDIR=C:\Quendrix\' \
  /l*v "$(winepath -w "$work/msi-userdir.log" | tr -d '\r')" >/dev/null 2>&1 ||
  fail "msiexec /i INSTALLDIR=C:\\Quendrix\\ failed (log: $work/msi-userdir.log)"
[ -f "$userdir/quendrix.exe" ] || fail "the MSI did not install into C:\\Quendrix"
[ ! -e "$userdir/quendrix-datafolder.exe" ] || fail "the MSI put its LocalSystem helper into C:\\Quendrix"
grep -aq 'LinkDataFolder. Return value 1' "$work/msi-userdir.log" ||
  fail "the data folder's custom action did not run from the Binary table (log: $work/msi-userdir.log)"
msiexec_quiet /x "$newer_msi" userdir-uninstall || fail "msiexec /x /qn failed (log: $work/msi-userdir-uninstall.log)"
grep -aq 'UnlinkDataFolder. Return value 1' "$work/msi-userdir-uninstall.log" ||
  fail "the uninstall's custom action did not run (log: $work/msi-userdir-uninstall.log)"
[ ! -e "$userdir/quendrix.exe" ] || fail "the uninstall left quendrix.exe in C:\\Quendrix"
ok "an install into C:\\Quendrix leaves no LocalSystem helper there, and its uninstall removes it"
