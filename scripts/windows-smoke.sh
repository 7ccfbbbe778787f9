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
[ -x "$sim" ] || { echo "windows-smoke.sh: no simulated unit at $sim (build the Linux tree)" >&2; exit 1; }
"$root/scripts/setup.sh" wine wine64 fonts-wine fonts-dejavu-core xvfb x11-utils xdotool imagemagick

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

# --- Install into a fresh prefix ---
wineboot -i >"$work/wineboot.log" 2>&1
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
# As the user guide says: the example lists, copied beside the program.
cp "$instdir"/examples/tag*.txt "$instdir/"

# The user's own regional formats, unlike the prefix's en-US ones: the log
# must show dates and times as the user set them.
intl='HKCU\Control Panel\International'
wine reg add "$intl" /v sShortDate /d dd.MM.yyyy /f >/dev/null
wine reg add "$intl" /v sTimeFormat /d HH:mm:ss /f >/dev/null

# Wine's stand-in for the dialog font (MS Shell Dlg -> Tahoma from
# fonts-wine) gives Qt metrics under which line edits, spin boxes and date
# edits draw no text; DejaVu Sans, through fontconfig, shows them. Wine only:
# real Windows has its own fonts.
fonts='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes'
wine reg add "$fonts" /v "MS Shell Dlg" /d "DejaVu Sans" /f >/dev/null
wine reg add "$fonts" /v "MS Shell Dlg 2" /d "DejaVu Sans" /f >/dev/null

# --- The simulated unit as COM1 ---
# Wine links COM1 to the machine's first serial port (/dev/ttyS0) whenever
# it starts, over any link made by hand; its Ports key names another device
# for COM1. The unit publishes its pseudo-terminal under a fixed name, so a
# restarted unit is found there again.
unit_link="$work/unit-com1"
unit_control="$work/unit-control"
wine reg add 'HKLM\Software\Wine\Ports' /v COM1 /d "$unit_link" /f >/dev/null
wineserver -k >/dev/null 2>&1 || true
wineserver -w >/dev/null 2>&1 || true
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

# --- Start from another folder ---
cd "$work/elsewhere"
wineserver -p >/dev/null 2>&1
wine "$instdir/quendrix.exe" >"$work/quendrix.log" 2>&1 &
program=$!
pids+=("$program")
main=$(wait_window "Quendrix v1.1" 60) || fail "no window \"Quendrix v1.1\" within 60 s"
sleep 1
[ -z "$(windows_named Quendrix)" ] || fail "a message box came up at start (port not opened?)"
shot 01-started
ok "the window \"Quendrix v1.1\" is shown"
[ -f "$instdir/Quendrix.ini" ] || fail "no Quendrix.ini beside the program"
[ ! -e "$work/elsewhere/Quendrix.ini" ] || fail "Quendrix.ini was made in the current folder"
ok "Quendrix.ini was created beside the program"

# --- Read a tag ---
# "Read TAG Info" lies centred below the group boxes, 97 pixels above the
# bottom of the client area (its centre at 428, 572 of the 857 x 669 area).
click_read() {
  local geometry w h
  geometry=$(xwininfo -id "$main")
  w=$(sed -n 's/^ *Width: //p' <<<"$geometry")
  h=$(sed -n 's/^ *Height: //p' <<<"$geometry")
  xdotool mousemove --window "$main" $((w / 2)) $((h - 669 + 572)) click 1
}
csv="$instdir/TagLogs/Tag_Read_$(date +%Y%m%d).csv"
# The tag's sample reference is "ŁÓDŹ1" in Windows-1250 (bytes A3 D3 44 8F 31):
# a program on a Polish system (LC_ALL=pl_PL.UTF-8 for Wine) shows it so, a
# Western European one other letters; either way the CSV row keeps the bytes.
field_tag=$("$sim" ctl "$unit_control" tags | awk '/ in-field$/ {print $1}')
[ -n "$field_tag" ] || fail "the simulated unit has no tag in the field"
"$sim" ctl "$unit_control" set "$field_tag" 7 202020A3 >/dev/null
"$sim" ctl "$unit_control" set "$field_tag" 8 D3448F31 >/dev/null
click_read
for _ in $(seq 1 100); do
  [ -f "$csv" ] && [ "$(wc -l <"$csv")" -ge 2 ] && break
  sleep 0.1
done
[ -f "$csv" ] || fail "no CSV read log $csv after Read TAG Info"
rows=$(($(wc -l <"$csv") - 1))
[ "$rows" -eq 1 ] || fail "the CSV read log has $rows rows, not 1"
tail -n 1 "$csv" | grep -Eq '^[0-3][0-9]\.[01][0-9]\.20[0-9]{2}( [0-2][0-9]:[0-5][0-9]:[0-5][0-9])?,' ||
  fail "the CSV row's time is not in the user's format (dd.MM.yyyy HH:mm:ss): $(tail -n 1 "$csv" | cut -d, -f1)"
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
kill "$program" 2>/dev/null || true
wait "$program" 2>/dev/null || true

# --- Uninstall and install again: the settings, lists and logs stay ---
data=("$instdir/Quendrix.ini" "$instdir"/tag*.txt "$csv")
before=$(md5sum "${data[@]}")
wine "$instdir/Uninstall.exe" /S /CurrentUser
# The uninstaller runs from a copy of itself and returns at once.
for _ in $(seq 1 100); do
  [ -e "$instdir/quendrix.exe" ] || break
  sleep 0.2
done
[ ! -e "$instdir/quendrix.exe" ] || fail "the uninstaller left quendrix.exe"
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
