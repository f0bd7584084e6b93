#!/usr/bin/env bash
# Installs every Debian package the project needs (skips what is there) and
# puts the default settings file into the settings directory when none is there.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"

packages=(
  build-essential g++ cmake ninja-build pkg-config
  clang libclang-rt-14-dev llvm
  libgtest-dev libgmock-dev libbenchmark-dev
  libcairo2-dev libfontconfig-dev fonts-liberation2 libjpeg62-turbo-dev
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgl-dev xvfb xauth
  openbox xdotool x11-utils imagemagick
  gdb
  libdc1394-dev
  locales
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Tests check that numbers in files do not follow a German numeric locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  if [ "$(id -u)" = 0 ] && [ -f /etc/locale.gen ]; then
    sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
    locale-gen >/dev/null
  fi
fi

# The default settings file, never overwriting one that exists.
settings="${ZVK_SETTINGS_DIR:-${XDG_CONFIG_HOME:-$HOME/.config}/zvk}"
mkdir -p "$settings"
if ! ls "$settings" 2>/dev/null | grep -qi '^zvk_kx\.ini$'; then
  cp "$here/data/ZVK_KX.ini" "$settings/ZVK_KX.ini"
  echo "setup: default settings written to $settings/ZVK_KX.ini"
fi
