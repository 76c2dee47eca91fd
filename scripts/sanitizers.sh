#!/usr/bin/env bash
# The reliability runs: the whole test suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, the thread stress test under ThreadSanitizer,
# and the dispatcher fuzz target for a bounded time. Run after setup.sh.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${KIV_BUILD_DIR:-$root/build}-sanitizers
jobs=$(nproc)
fuzz_seconds=${KIV_FUZZ_SECONDS:-120}

configure() {  # dir, target (or all), extra cmake arguments...
  local dir=$1 target=$2; shift 2
  cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j "$jobs" --target "$target" >/dev/null
}

echo "== AddressSanitizer + UndefinedBehaviorSanitizer: the whole suite"
configure "$out/asan" all -DKIV_SANITIZE=address,undefined
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:fast_unwind_on_malloc=0 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS=suppressions=$root/tests/lsan-suppressions.txt \
  ctest --test-dir "$out/asan" --output-on-failure -j "$jobs"

echo "== ThreadSanitizer: the thread stress test"
configure "$out/tsan" all -DKIV_SANITIZE=thread
TSAN_OPTIONS=halt_on_error=1 "$out/tsan/tests/unit_tests" --gtest_filter='*ThreadStress*'

echo "== libFuzzer: the dispatcher, ${fuzz_seconds} s"
CC=clang CXX=clang++ configure "$out/fuzz" dispatcher_fuzz -DKIV_FUZZ=ON -DKIV_SANITIZE=address,undefined \
  -DBUILD_TESTING=OFF
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
"$out/fuzz/fuzz/dispatcher_fuzz" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 \
  -print_final_stats=1 "$corpus" 2>&1 | grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)|ERROR|SUMMARY'
echo "fuzz: no crash"
