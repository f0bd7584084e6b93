#!/bin/sh
# Runs the three programs from their built binaries as an operator does: on a
# virtual X server with a window manager, on the simulated camera, each with
# a private settings and data folder. Each program shows its live picture or
# its form and is then closed through its window (the window manager's close,
# which sends WM_DELETE_WINDOW). Checked for each: the process ends with
# status 0 within a second of the close; the settings folder is byte for byte
# as it was; for KXTest and shutter a screenshot whose picture area is not
# blank (the scene is a dark disc on a bright field, so the middle of the
# picture has both).
#
# What the programs write at start is seeded with the value they write, so
# that even those writes must leave every byte as it was: the picture control
# stores its side as SYSTEM "PicSize" (512), KXTest writes SYSTEM
# "AVMShutter", CON "OS" and SYSTEM "CAMIP" back as it read them, shutter
# writes SYSTEM "ECKE" back.
#
# Arguments: KXTest, shutter, config, the source folder, the folder for the
# screenshots. CTest gives ZVK_SETTINGS_DIR, ZVK_DATA_DIR, ZVK_CAMERA_CONFIG
# and TMPDIR.
set -eu
kxtest=$1
shutter=$2
config=$3
source=$4
shots=$5

# The whole run under its own X server, with openbox as the window manager.
if [ -z "${ZVK_PROGRAMS_X:-}" ]; then
    export ZVK_PROGRAMS_X=1
    exec xvfb-run -a -s "-screen 0 1280x1024x24" sh "$0" "$@"
fi
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
mkdir -p "$TMPDIR" "$shots"
work=$(mktemp -d "$TMPDIR/programs.XXXXXX")
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm=$!
trap 'kill "$wm" 2>/dev/null || true' EXIT
i=0
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
    i=$((i + 1))
    [ "$i" -lt 100 ] || { echo "the window manager did not start" >&2; exit 1; }
    sleep 0.1
done

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# A fresh settings folder: the shipped settings with what the programs write
# at start, and the camera's scene.
fresh_settings() {
    rm -rf "$ZVK_SETTINGS_DIR" "$ZVK_DATA_DIR"
    mkdir -p "$ZVK_SETTINGS_DIR" "$ZVK_DATA_DIR"
    sed 's/^\[SYSTEM\]$/[SYSTEM]\nCAMIP=/' "$source/data/ZVK_KX.ini" >"$ZVK_SETTINGS_DIR/ZVK_KX.ini"
    cat >"$ZVK_CAMERA_CONFIG" <<'INI'
[CAMERA]
Backend=simulated
FrameRate=25
[SCENE]
Background=200
Shape1=disc 512 512 200 20
INI
    rm -rf "$work/settings-before"
    cp -a "$ZVK_SETTINGS_DIR" "$work/settings-before"
}

# The program's top-level window, once it is shown (30 s at most).
window_of() {
    i=0
    while [ "$i" -lt 300 ]; do
        w=$(xdotool search --onlyvisible --pid "$1" 2>/dev/null | head -n 1 || true)
        if [ -n "$w" ]; then
            echo "$w"
            return 0
        fi
        kill -0 "$1" 2>/dev/null || return 1
        i=$((i + 1))
        sleep 0.1
    done
    return 1
}

# Fails unless the middle 256 x 256 of the picture, which the program shows
# 512 x 512 near the top left of its window, has both dark and bright parts.
check_picture() {
    name=$1
    window=$2
    shot="$shots/program_$name.png"
    import -window root "$shot"
    eval "$(xdotool getwindowgeometry --shell "$window")"
    spread=$(convert "$shot" -crop "256x256+$((X + 128))+$((Y + 128))" +repage -colorspace Gray \
        -format '%[fx:standard_deviation]' info:)
    echo "$name: screenshot $shot, spread of the picture area $spread"
    if ! awk -v s="$spread" 'BEGIN { exit !(s > 0.1) }'; then
        fail "$name: the picture area of the screenshot is blank (spread $spread)"
    fi
}

# run <name> <seconds to show> <picture: yes|no> <program> [arguments...]
run() {
    name=$1
    settle=$2
    picture=$3
    shift 3
    echo "== $name"
    fresh_settings
    "$@" >"$work/$name.out" 2>&1 &
    pid=$!
    if ! window=$(window_of "$pid"); then
        fail "$name: no window"
        cat "$work/$name.out" >&2
        kill "$pid" 2>/dev/null || true
        return
    fi
    sleep "$settle"
    [ "$picture" = no ] || check_picture "$name" "$window"

    # The window manager's close, as the operator's click on the title bar's
    # close button.
    xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4
    closed=$(now_ms)
    ended=""
    while [ $(($(now_ms) - closed)) -lt 1000 ]; do
        if ! kill -0 "$pid" 2>/dev/null; then
            ended=$(($(now_ms) - closed))
            break
        fi
        sleep 0.02
    done
    if [ -z "$ended" ]; then
        fail "$name: still running 1 s after its window was closed"
        kill -9 "$pid" 2>/dev/null || true
    fi
    status=0
    wait "$pid" || status=$?
    [ -z "$ended" ] || echo "$name: ended $ended ms after the close with status $status"
    if [ "$status" -ne 0 ]; then
        fail "$name: exit status $status"
        cat "$work/$name.out" >&2
    fi
    if ! diff -r "$work/settings-before" "$ZVK_SETTINGS_DIR" >"$work/$name.diff" 2>&1; then
        fail "$name: the settings folder changed"
        cat "$work/$name.diff" >&2
    fi
}

run KXTest 4 yes "$kxtest"
run shutter 4 yes "$shutter"
run config 2 no "$config" -e

if [ "$failures" -ne 0 ]; then
    echo "$failures checks failed" >&2
    exit 1
fi
echo "all programs ran and ended as closed"
