#!/usr/bin/env bash
# Checks the include layers, installs what is needed, checks that the project
# builds without its tests, then builds and runs every test:
#   0. without the tests (-DZVK_TESTS=OFF): the benchmarks, the only programs
#      that share code with the tests, build and link (unoptimised: a check
#      of the build, not of speed)
#   1. all tests under AddressSanitizer + UndefinedBehaviorSanitizer
#   2. the core, driver and stress tests under ThreadSanitizer
#   3. every libFuzzer target for a bounded time (clang)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
echo "== Includes run down the layers"
"$here/scripts/check-includes.sh"
"$here/scripts/setup.sh"
jobs="${ZVK_JOBS:-$(nproc)}"
fuzz_seconds="${ZVK_FUZZ_SECONDS:-60}"

export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

passed=0
total=0
# Runs ctest in a tree and adds its counts to the totals (set -e stops on a failure).
run_ctest() {
  local log
  log="$(mktemp)"
  ctest --test-dir "$@" --output-on-failure -j "$jobs" 2>&1 | tee "$log"
  local status=${PIPESTATUS[0]}
  local counts
  counts="$(grep -Eo '[0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1)"
  rm -f "$log"
  if [ -n "$counts" ]; then
    local failed_n total_n
    failed_n="$(echo "$counts" | awk '{print $1}')"
    total_n="$(echo "$counts" | awk '{print $6}')"
    total=$((total + total_n))
    passed=$((passed + total_n - failed_n))
  fi
  return "$status"
}

echo "== Without the tests: the benchmarks build"
cmake -S "$here" -B "$here/build/notests" -G Ninja -DZVK_TESTS=OFF -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS=-O0 >/dev/null
cmake --build "$here/build/notests" -j "$jobs" --target benchmarks

echo "== AddressSanitizer + UndefinedBehaviorSanitizer: every test"
"$here/scripts/build.sh" asan
run_ctest "$here/build/asan"

echo "== ThreadSanitizer: core, driver and stress tests"
"$here/scripts/build.sh" tsan
run_ctest "$here/build/tsan" -L tsan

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
echo "$passed passed, $((total - passed)) failed"
