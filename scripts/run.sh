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
# For this demonstration the program's folder also gets the example list
# files of packaging/examples (methods, tube types, adsorbents, tube
# statuses) where none exist yet; the program itself installs none. Files
# already there are left alone.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
build="$root/build"
"$root/scripts/build.sh" "$build"
bin="$build/bin"
link="$bin/ports/COM1"

# The example lists are the ones the installed program ships in examples/;
# each is copied only where no list of that name exists yet.
for list in tagmethods.txt tagtubetypes.txt tagadsorbents.txt tagstatus.txt; do
    [ -e "$bin/$list" ] || cp "$root/packaging/examples/$list" "$bin/$list"
done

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
