#!/bin/sh
# Runs the three programs from their built binaries as an operator does: on a
# virtual X server with a window manager, on the simulated camera, each with
# a private settings and data folder. Each program shows its live picture or
# its form and is then closed through its window (the window manager's close,
# which sends WM_DELETE_WINDOW). Checked for each: the process ends with
# status 0 after the close (within ten seconds: room for a busy machine; the
# time it took is printed); the settings folder is byte for byte
# as it was (new files only where documented); for KXTest and shutter a
# screenshot whose picture area shows the live picture (the scene is a dark
# disc on a bright field).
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
    mkdir -p "$TMPDIR"
    exec xvfb-run -a -s "-screen 0 1280x1024x24" sh "$0" "$@"
fi
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
# The leak check at exit of a sanitizer build takes seconds of its own (and
# Qt's D-Bus pieces keep blocks to the end): it would stand in for the time
# the program takes to end. The library's leaks are the unit tests' to find.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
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

# The mean colour (r g b, 0..1) of a 20 x 20 block of a screenshot at (x, y).
block_colour() {
    convert "$1" -crop "20x20+$2+$3" +repage -format '%[fx:mean.r] %[fx:mean.g] %[fx:mean.b]' info:
}

# Fails unless the picture, which the program shows 512 x 512 at most 20
# pixels right of and 60 below the top left of its window's inside, shows
# the scene: a block of the field far from the disc is bright, and a block
# inside the disc (40 pixels off its centre, clear of the coordinate axes)
# clearly darker. A blank picture area, or controls in its place, fail.
check_picture() {
    name=$1
    window=$2
    shot="$shots/program_$name.png"
    import -window root "$shot"
    eval "$(xdotool getwindowgeometry --shell "$window")"
    disc=$(block_colour "$shot" $((X + 276)) $((Y + 276)))
    field=$(block_colour "$shot" $((X + 90)) $((Y + 100)))
    echo "$name: screenshot $shot; disc $disc, field $field"
    if ! echo "$disc $field" | awk '{ d = 0.3 * $1 + 0.59 * $2 + 0.11 * $3; f = 0.3 * $4 + 0.59 * $5 + 0.11 * $6
                                     exit !(f > 0.6 && d < f - 0.3) }'; then
        fail "$name: the picture area of the screenshot does not show the live picture"
    fi
}

# run <name> <seconds to show> <picture: yes|no> <files it makes at start> <program> [arguments...]
run() {
    name=$1
    settle=$2
    picture=$3
    documented=$4
    shift 4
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
    while [ $(($(now_ms) - closed)) -lt 10000 ]; do
        if ! kill -0 "$pid" 2>/dev/null; then
            ended=$(($(now_ms) - closed))
            break
        fi
        sleep 0.02
    done
    if [ -z "$ended" ]; then
        fail "$name: still running 10 s after its window was closed"
        # Where it hangs: whether its window is still shown, and every
        # thread's stack.
        if xdotool search --onlyvisible --pid "$pid" >/dev/null 2>&1; then
            echo "$name: its window is still shown" >&2
            for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
                echo "$name: shown: \"$(xdotool getwindowname "$w" 2>/dev/null || true)\"" >&2
            done
        else
            echo "$name: its window is gone" >&2
        fi
        gdb -nx -batch -iex "set debuginfod enabled off" -p "$pid" -ex "thread apply all bt" </dev/null >&2 2>&1 ||
            true
        kill -9 "$pid" 2>/dev/null || true
    fi
    status=0
    wait "$pid" || status=$?
    [ -z "$ended" ] || echo "$name: ended $ended ms after the close with status $status"
    if [ "$status" -ne 0 ]; then
        fail "$name: exit status $status"
        cat "$work/$name.out" >&2
    fi
    check_settings "$name" "$documented"
}

# Fails unless every file of the settings folder is byte for byte as it was.
# New files may be only the settings layer's empty lock files (one beside each
# file written) and the files the program is documented to make at start.
check_settings() {
    name=$1
    documented=$2
    for before in "$work/settings-before"/*; do
        file=$(basename "$before")
        if ! cmp -s "$before" "$ZVK_SETTINGS_DIR/$file"; then
            fail "$name: settings file $file changed"
            diff "$before" "$ZVK_SETTINGS_DIR/$file" >&2 || true
        fi
    done
    for after in "$ZVK_SETTINGS_DIR"/*; do
        file=$(basename "$after")
        [ ! -e "$work/settings-before/$file" ] || continue
        case " $documented " in *" $file "*) continue ;; esac
        case "$file" in *.lock) [ -s "$after" ] || continue ;; esac
        fail "$name: new file $file in the settings folder"
    done
}

run KXTest 4 yes "" "$kxtest"
# shutter registers the components library in the class registry.
run shutter 4 yes "zvk_classes.ini" "$shutter"
run config 2 no "" "$config" -e

if [ "$failures" -ne 0 ]; then
    echo "$failures checks failed" >&2
    exit 1
fi
echo "all programs ran and ended as closed"
