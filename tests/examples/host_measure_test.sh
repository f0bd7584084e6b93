#!/bin/sh
# Runs the README's host program (examples/host_measure.c) on the simulated
# camera filming a part whose edge is known: a straight vertical edge at
# camera x 600.6, so the station's picture has it at x 44.1 pixels (the
# driver reads every second camera column: 43.5 for camera column 600, plus
# the bright 0.6 of it), 0.6615 mm at 15 um a pixel, the part to its right
# (edge angle 270 degrees). The program's millimetres and degrees must match.
# The README's copy of the program must be the file itself.
# Arguments: the program, the source folder. CTest gives the environment.
set -eu
program=$1
source=$2

readme_copy="$TMPDIR/readme_host_measure.c"
mkdir -p "$TMPDIR"
awk '/^## Measuring from a host program/ { section = 1 }
     section && /^```c$/ { inside = 1; next }
     inside && /^```$/ { exit }
     inside { print }' "$source/README.md" > "$readme_copy"
if ! cmp -s "$readme_copy" "$source/examples/host_measure.c"; then
    echo "README.md: the program under \"Measuring from a host program\" differs from examples/host_measure.c" >&2
    diff "$readme_copy" "$source/examples/host_measure.c" >&2 || true
    exit 1
fi

rm -rf "$ZVK_SETTINGS_DIR" "$ZVK_DATA_DIR"
mkdir -p "$ZVK_SETTINGS_DIR" "$ZVK_DATA_DIR"
cp "$source/data/ZVK_KX.ini" "$ZVK_SETTINGS_DIR/ZVK_KX.ini"
cat > "$ZVK_CAMERA_CONFIG" <<'INI'
[SCENE]
Background=200
Shape1=halfplane 600.6 512 1 0 20
INI

output=$("$program")
echo "$output"
echo "$output" | awk '
    /^edge point:/ { points++; if ($3 != 0 || $5 - 0.6615 > 0.0002 || 0.6615 - $5 > 0.0002) bad = bad "edge point; " }
    /^edge angle:/ { angles++; if ($3 != 0 || $4 - 270 > 0.005 || 270 - $4 > 0.005) bad = bad "edge angle; " }
    END {
        if (points != 1 || angles != 1) bad = bad "missing lines; "
        if (bad != "") { print "wrong: " bad > "/dev/stderr"; exit 1 }
    }'
