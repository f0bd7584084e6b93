#!/usr/bin/env bash
# Installs what is needed, builds and runs every test:
#   1. all tests under AddressSanitizer + UndefinedBehaviorSanitizer
#   2. the core, driver and stress tests under ThreadSanitizer
#   3. every libFuzzer target for a bounded time (clang)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
jobs="${ZVK_JOBS:-$(nproc)}"
fuzz_seconds="${ZVK_FUZZ_SECONDS:-60}"

export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer: every test"
"$here/scripts/build.sh" asan
ctest --test-dir "$here/build/asan" --output-on-failure -j "$jobs"

echo "== ThreadSanitizer: core, driver and stress tests"
"$here/scripts/build.sh" tsan
ctest --test-dir "$here/build/tsan" --output-on-failure -j "$jobs" -L tsan

echo "== libFuzzer targets, ${fuzz_seconds} s each"
"$here/scripts/build.sh" fuzz
shopt -s nullglob
fuzzers=("$here"/build/fuzz/bin/fuzz_*)
for f in "${fuzzers[@]}"; do
  name="$(basename "$f")"
  corpus="$here/build/fuzz/corpus/$name"
  mkdir -p "$corpus"
  seeds=()
  [ -d "$here/fuzz/seeds/${name#fuzz_}" ] && seeds=("$here/fuzz/seeds/${name#fuzz_}")
  echo "-- $name"
  "$f" -max_total_time="$fuzz_seconds" -print_final_stats=0 "$corpus" "${seeds[@]}" 2>&1 | tail -n 3
  echo "fuzz: $name found nothing"
done
echo "all test trees passed"
