#!/usr/bin/env bash
# Fails when a folder includes a folder above it. Inside the core library
# each folder includes only folders below it (station -> dxf -> measure ->
# picture -> platform); nothing includes station/, and no library includes
# the Qt components. Below station/ the core includes the one family header
# of include/zvk_kxbd/ it needs, never the whole C interface "ZVK_KXBd.h"
# (that declares the station's exports too). Tests and benchmarks may reach
# into any folder.
set -u
cd "$(dirname "$0")/.." || exit 2
rules=(
  "platform:camera|driver|picture|measure|dxf|station|components"
  "camera:driver|picture|measure|dxf|station|components"
  "driver:picture|measure|dxf|station|components"
  "picture:measure|dxf|station|components"
  "measure:dxf|station|components"
  "dxf:station|components"
  "station:components"
  "components:station"
  "tools:station"
)
found=0
for rule in "${rules[@]}"; do
  folder=${rule%%:*}
  above=${rule#*:}
  [ -d "$folder" ] || continue
  if grep -rn -E "^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<]($above)/" "$folder"; then
    found=1
  fi
done
for folder in platform picture measure dxf; do
  [ -d "$folder" ] || continue
  if grep -rn -E "^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<](include/)?ZVK_KXBd\.h[\">]" "$folder"; then
    found=1
  fi
done
if [ "$found" -ne 0 ]; then
  echo "check-includes: the includes above run up the layers (\"ZVK_KXBd.h\" is the station's)" >&2
  exit 1
fi
