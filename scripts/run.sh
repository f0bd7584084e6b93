#!/usr/bin/env bash
# Installs what is needed, builds the test bench KXTest and runs it on the
# simulated camera. Without a display it runs under a virtual X server, saves
# a screenshot of the bench window (live picture and a measuring window) into
# the data directory, says where, and ends.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
cmake -S "$here" -B "$here/build/release" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$here/build/release" -j "${ZVK_JOBS:-$(nproc)}" --target KXTest
bin="$here/build/release/bin"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$bin/KXTest"
fi
data="${ZVK_DATA_DIR:-${XDG_STATE_HOME:-$HOME/.local/state}/zvk}"
mkdir -p "$data"
echo "run: no display; running the test bench under a virtual X server"
unset QT_QPA_PLATFORM
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$bin/KXTest" --screenshot "$data/KXTest.png"
