#!/usr/bin/env bash
# Installs what is missing, builds, and starts Quendrix.
#
# The program opens the writer unit's port "COM" + the stored port number
# (1 until changed in File, Preferences). COM names map to devices through
# the folder ports/ beside the program, then the machine's serial devices.
#
# A unit counts as attached when ports/COM1 beside the program leads to a
# device that is not a pseudo-terminal, or when a USB serial adapter
# (/dev/ttyUSB*, /dev/ttyACM*) is present. Built-in UARTs (/dev/ttyS*) do not
# count: most PCs have one without a unit behind it. When no unit is attached
# the simulated unit is started first and published as ports/COM1, and it is
# stopped when the program exits. QUENDRIX_SIM=always or QUENDRIX_SIM=never
# overrides the choice.
#
# For this demonstration the program's folder also gets example list files
# (methods, tube types, adsorbents, tube statuses) where none exist yet; the
# program itself installs none. Files already there are left alone.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
build="$root/build"
"$root/scripts/build.sh" "$build"
bin="$build/bin"
link="$bin/ports/COM1"

# A list file with CR LF line ends: number, name, lock flag.
seed_list() {
    local file="$bin/$1"
    shift
    [ -e "$file" ] && return 0
    local line
    for line in "$@"; do printf '%s\r\n' "$line"; done >"$file"
}
seed_list tagmethods.txt "0,Method 1,N" "1,Method 2,N" "2,Method 3,N" "3,Method 4,N" \
    "4,Method 5,N" "5,Method 6,N" "6,Method 7,N" "7,Method 8,N" "8,Method 9,N" \
    "9,Single split Tenax tube desorption.mth,N"
seed_list tagtubetypes.txt "0,ZQ,Y" "1,PE,N" "2,CAMSCO,N"
seed_list tagadsorbents.txt "0,Tenax TA,Y" "1,Tenax GR,N" "2,Porapak N,N" "3,Chromosorb 102,N" \
    "4,Chromosorb 106,N" "5,Porapak Q,N" "6,Hayesep D,N" "7,Silica Gel,N"
# The program gives positions 3 and 5 a meaning: 3 is what the sample end
# suggests, 5 shows the "re-collected from" fields. They are locked here.
seed_list tagstatus.txt "0,Clear,N" "1,Conditioned,N" "2,In use,N" "3,Sampled,Y" \
    "4,Analysed,N" "5,Re-collected,Y"

unit_attached() {
    if [ -L "$link" ] || [ -e "$link" ]; then
        local target
        target=$(readlink -f "$link" || true)
        case "$target" in
        /dev/pts/* | /dev/ptmx | "") ;;
        *) [ -c "$target" ] && return 0 ;;
        esac
    fi
    compgen -G "/dev/ttyUSB*" >/dev/null || compgen -G "/dev/ttyACM*" >/dev/null
}

use_sim=${QUENDRIX_SIM:-auto}
if [ "$use_sim" = auto ]; then
    if unit_attached; then use_sim=never; else use_sim=always; fi
fi

# A link to a pseudo-terminal is what an earlier simulated unit left behind.
if [ -L "$link" ] && case "$(readlink "$link")" in /dev/pts/*) true ;; *) false ;; esac; then
    rm -f "$link"
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display: run this from a desktop session (or under xvfb-run)." >&2
    exit 1
fi

sim_pid=
stop_sim() {
    if [ -n "$sim_pid" ]; then
        kill "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
    fi
}
trap stop_sim EXIT

if [ "$use_sim" = always ]; then
    echo "No writer unit attached: starting the simulated unit as $link"
    "$bin/quendrix-unit-sim" --link "$link" --store "$build/quendrix-unit-tags.txt" </dev/null &
    sim_pid=$!
    for _ in $(seq 1 100); do
        [ -e "$link" ] && break
        kill -0 "$sim_pid" 2>/dev/null || { echo "The simulated unit did not start." >&2; exit 1; }
        sleep 0.05
    done
    [ -e "$link" ] || { echo "The simulated unit did not publish $link." >&2; exit 1; }
else
    echo "Using the attached writer unit (choose its port in File, Preferences)."
fi

status=0
"$bin/quendrix" || status=$?
exit "$status"
