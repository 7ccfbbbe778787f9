#!/usr/bin/env bash
# Makes the screenshots of the user guide from the real program, run from an
# installed program folder against the simulated unit, on a virtual screen.
#
#   cmake --install build --prefix /some/folder/quendrix
#   xvfb-run -a -s "-screen 0 1600x1200x24" docs/images/capture.sh /some/folder/quendrix OUT [SCALE] [guide]
#
# SCALE is QT_SCALE_FACTOR (default 1). Without "guide" it takes the main
# window, Preferences, a list editor and the login at that scale (file names
# end in -SCALE); with "guide" it also walks through the operations the user
# guide shows. The program folder gets the example lists, and the simulated
# unit is published as its ports/COM1; needs xdotool and ImageMagick.
set -euo pipefail
prefix=$(cd "$1" && pwd)
out=$(mkdir -p "$2" && cd "$2" && pwd)
scale=${3:-1}
mode=${4:-scale}
work=$(mktemp -d)
sim_pid=
app_pid=
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

for list in "$prefix"/examples/tag*.txt; do
    cp "$list" "$prefix/"
done
rm -f "$prefix/Quendrix.ini"

"$prefix/quendrix-unit-sim" --fast --link "$prefix/ports/COM1" --store "$work/tags.txt" \
    --control "$work/ctl" </dev/null >"$work/sim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 1 100); do [ -S "$work/ctl" ] && break; sleep 0.05; done
ctl() { "$prefix/quendrix-unit-sim" ctl "$work/ctl" "$@" >/dev/null; }

export QT_SCALE_FACTOR=$scale LANG=C.UTF-8 LC_ALL=C.UTF-8 TZ=Europe/London
"$prefix/quendrix" >"$work/app.log" 2>&1 &
app_pid=$!

# The window with this exact title that appeared last.
window() {
    local id=
    for _ in $(seq 1 100); do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | tail -1) && [ -n "$id" ] && break
        sleep 0.1
    done
    [ -n "$id" ] || { echo "no window '$1'" >&2; exit 1; }
    echo "$id"
}
# Saves a window as a small PNG (a palette of 128 colours is plenty for
# widgets and keeps each file a few tens of kilobytes).
shot() {
    local id
    id=$(window "$1")
    sleep 0.4
    import -window "$id" "$work/shot.png"
    convert "$work/shot.png" -colors 128 -define png:compression-level=9 "PNG8:$out/$2.png"
    echo "$out/$2.png"
}
keys() {
    local id
    id=$(window "$1")
    shift
    xdotool windowactivate --sync "$id" 2>/dev/null || xdotool windowfocus --sync "$id"
    xdotool key --delay 80 "$@"
    sleep 0.3
}
type_text() {
    xdotool type --delay 40 "$1"
}
# Clicks at a fraction of the window's width and height, so the same
# place is hit at every scale.
click() {
    local id geo w h
    id=$(window "$1")
    eval "$(xdotool getwindowgeometry --shell "$id")"
    xdotool mousemove --window "$id" "$(awk -v a="$2" -v b="$WIDTH" 'BEGIN{printf "%d", a*b}')" \
        "$(awk -v a="$3" -v b="$HEIGHT" 'BEGIN{printf "%d", a*b}')" click 1
    sleep 0.5
}

main=$(window "Quendrix v1.1")
sleep 1

if [ "$mode" != guide ]; then
    shot "Quendrix v1.1" "main-window-$scale"
    keys "Quendrix v1.1" alt+f p
    shot "Preferences" "preferences-$scale"
    keys "Preferences" Escape
    keys "Quendrix v1.1" alt+f Down Return
    type_text kesto
    shot "Enter Password" "login-$scale"
    keys "Enter Password" Escape
    exit 0
fi

# The guide's walk-through (scale 1). Positions are fractions of the main
# window (see the window's layout: buttons at fixed places).
. "$(dirname "$0")/guide-steps.sh"
