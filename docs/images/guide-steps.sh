# The user guide's walk-through, sourced by capture.sh (which defines
# shot, keys, type_text, click and ctl). Clicks are at fractions of the main
# window's size, so they hit the same controls at any scale.
M="Quendrix v1.1"
# Answers a confirmation box with Yes when one is open.
confirm() {
    local shotName=${1:-}
    local id
    id=$(xdotool search --onlyvisible --name '^Confirm$' 2>/dev/null | tail -1) || true
    [ -n "$id" ] || { sleep 0.5; id=$(xdotool search --onlyvisible --name '^Confirm$' | tail -1); }
    [ -n "$shotName" ] && shot Confirm "$shotName"
    keys Confirm alt+y
    sleep 0.8
}

# Keeps the part of a shot between fractions x0,y0 and x1,y1 of its size.
crop() {
    local f="$out/$1.png" w h
    w=$(identify -format %w "$f")
    h=$(identify -format %h "$f")
    convert "$f" -crop "$(awk -v w="$w" -v h="$h" -v a="$2" -v b="$3" -v c="$4" -v d="$5" \
        'BEGIN{printf "%dx%d+%d+%d", (c-a)*w, (d-b)*h, a*w, b*h}')" +repage "PNG8:$f"
}


# Reading a tag: Read TAG Info.
click "$M" 0.499 0.847
shot "$M" guide-read-tag

# Administrator: File, Admin Mode; KESTO / KESTO.
keys "$M" alt+f Down Return
type_text kesto
keys "Enter Password" Tab
type_text kesto
shot "Enter Password" guide-login
keys "Enter Password" Return
shot Quendrix guide-admin-mode
keys Quendrix Return

# Tube information: letter A, number 1234, status "Conditioned", written.
click "$M" 0.231 0.083
type_text A
keys "$M" Tab ctrl+a
type_text 1234
click "$M" 0.275 0.458
confirm guide-confirm-write
shot "$M" guide-tube-written
crop guide-tube-written 0 0 0.535 0.49

# A sample: reference and comment, Start Sample, then End Sample.
click "$M" 0.223 0.546
type_text S0001
keys "$M" Tab
type_text "Office 2, by the window"
click "$M" 0.087 0.785
confirm
click "$M" 0.610 0.785
confirm
shot "$M" guide-sample-ended

# Clearing the sample information.
click "$M" 0.604 0.451
confirm
shot "$M" guide-cleared
crop guide-cleared 0 0.49 1 1

# Preferences and a list editor.
keys "$M" alt+f p
shot Preferences guide-preferences
keys Preferences alt+m
shot "Edit Method List" guide-list-editor
keys "Edit Method List" Escape
keys Preferences Escape

# No tag in the unit's field.
ctl remove
click "$M" 0.499 0.847
shot Quendrix guide-no-tag
keys Quendrix Return

# The tube's history: View, Tube History offers the tube read first above
# (found by its TAG ID, which the later write rows carry too).
keys "$M" alt+v h
keys "Tube History" alt+s
sleep 1
shot "Tube History" guide-tube-history
keys "Tube History" Escape

# The lab's records: a few days of other tubes' logs (the record tests'
# hand-made files, under this program's base name) beside the walk-through's
# own rows. Each window reads the logs as it opens.
for f in "$(dirname "$0")"/../../tests/records/data/records/Lab_*.csv; do
    name=$(basename "$f")
    cp "$f" "$prefix/TagLogs/Tag_${name#Lab_}"
done
keys "$M" alt+v r
sleep 1.5
shot "Tube Register" guide-tube-register
keys "Tube Register" Escape
keys "$M" alt+v s
sleep 1.5
shot "Sample Runs" guide-sample-runs
keys "Sample Runs" Escape

# A box of new tubes (admin mode): File, Tag New Tubes; letter B from 1201,
# three blank tags placed one after another, each written with Next Tube.
keys "$M" alt+f t
T="Tag New Tubes"
keys "$T" alt+e
type_text B
keys "$T" alt+f ctrl+a
type_text 1201
keys "$T" alt+t Down
keys "$T" alt+s Down
for _ in 1 2 3; do
    ctl new today insert
    sleep 0.5
    keys "$T" alt+n
    sleep 2.5
done
ctl new today insert
shot "$T" guide-tag-new-tubes
keys "$T" alt+c
