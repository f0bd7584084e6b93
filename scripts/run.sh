#!/usr/bin/env bash
# Installs what is needed, builds the project and runs the test bench on the
# simulated camera. Without a display it runs under a virtual X server and
# saves a screenshot of the bench window into the data directory.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
"$here/scripts/build.sh" release
bin="$here/build/release/bin"
data="${ZVK_DATA_DIR:-${XDG_STATE_HOME:-$HOME/.local/state}/zvk}"
mkdir -p "$data"
if [ -x "$bin/KXTest" ]; then
  if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec "$bin/KXTest"
  fi
  echo "run: no display; running the test bench headless (screenshot: $data/KXTest.png)"
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$bin/KXTest" --screenshot "$data/KXTest.png"
fi
echo "run: built into $bin:"
ls "$bin"
echo "run: the test bench does not exist yet; scripts/test.sh runs every test."
