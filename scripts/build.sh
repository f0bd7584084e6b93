#!/usr/bin/env bash
# Configures and builds one tree: build.sh [release|asan|tsan|fuzz]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
tree="${1:-release}"
jobs="${ZVK_JOBS:-$(nproc)}"
case "$tree" in
  release) args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  asan)    args=(-DCMAKE_BUILD_TYPE=Debug -DZVK_SANITIZE=address -DCMAKE_CXX_FLAGS=-O1) ;;
  tsan)    args=(-DCMAKE_BUILD_TYPE=Debug -DZVK_SANITIZE=thread -DCMAKE_CXX_FLAGS=-O1) ;;
  fuzz)    args=(-DCMAKE_BUILD_TYPE=Debug -DZVK_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS=-O1) ;;
  *) echo "usage: build.sh [release|asan|tsan|fuzz]" >&2; exit 2 ;;
esac
cmake -S "$here" -B "$here/build/$tree" -G Ninja "${args[@]}" >/dev/null
cmake --build "$here/build/$tree" -j "$jobs"
