#!/usr/bin/env bash
# The reliability runs: the whole test suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, the thread stress test under ThreadSanitizer,
# and the fuzz targets for a bounded time each: the dispatcher, the
# renderer's input files, the rig readers (.ambdec, layout and decoder
# files, --speakers; seeded with Debian's AmbDec presets), and the head
# tracker's OSC packets. GCC's
# undefined-behaviour group leaves out float-cast-overflow (a number
# converted to an integer it does not fit), so the suite's run names it; the
# fuzz build is clang's, whose group includes it, and the rig readers run
# under it over every seed first. Run after setup.sh.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${KIV_BUILD_DIR:-$root/build}-sanitizers
jobs=$(nproc)
fuzz_seconds=${KIV_FUZZ_SECONDS:-120}
rig_fuzz_seconds=${KIV_RIG_FUZZ_SECONDS:-90}
osc_fuzz_seconds=${KIV_OSC_FUZZ_SECONDS:-30}

configure() {  # dir, target (or all), extra cmake arguments...
  local dir=$1 target=$2; shift 2
  cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j "$jobs" --target "$target" >/dev/null
}

echo "== AddressSanitizer + UndefinedBehaviorSanitizer (with float-cast-overflow): the whole suite"
configure "$out/asan" all -DKIV_SANITIZE=address,undefined,float-cast-overflow
# intercept_tls_get_addr=0: the runtime of GCC 12 can take a thread-local
# block of a library loaded at run time for an old glibc header and
# read a wrong address from before it, which crashes the leak checker's
# tracer at exit in a test that passed; which test depends only on where
# the allocator happens to put the block.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:fast_unwind_on_malloc=0:intercept_tls_get_addr=0 \
  UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS=suppressions=$root/tests/lsan-suppressions.txt \
  ctest --test-dir "$out/asan" --output-on-failure -j "$jobs"

echo "== ThreadSanitizer: the thread stress test"
configure "$out/tsan" editor_tests -DKIV_SANITIZE=thread  # the stress test's binary and what it loads
TSAN_OPTIONS=halt_on_error=1 "$out/tsan/tests/editor/editor_tests" --gtest_filter='*ThreadStress*'

echo "== libFuzzer, the four targets side by side: the dispatcher and the renderer's input files" \
  "${fuzz_seconds} s each, the rig readers ${rig_fuzz_seconds} s, the OSC packets ${osc_fuzz_seconds} s"
CC=clang CXX=clang++ cmake -S "$root" -B "$out/fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIV_FUZZ=ON \
  -DKIV_SANITIZE=address,undefined,float-cast-overflow -DBUILD_TESTING=OFF >/dev/null
cmake --build "$out/fuzz" -j "$jobs" --target dispatcher_fuzz input_file_fuzz rig_reader_fuzz \
  osc_packet_fuzz >/dev/null
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
fuzz() {  # target, corpus dir[, seconds]: its log in the corpus folder, its status as the status
  "$out/fuzz/fuzz/$1" -max_total_time="${3:-$fuzz_seconds}" -rss_limit_mb=2048 -print_final_stats=1 "$2" \
    > "$corpus/$1.log" 2>&1
}
mkdir -p "$corpus/dispatcher" "$corpus/files"
"$root/fuzz/make-seeds.sh" "$corpus/files"
"$root/fuzz/make-rig-seeds.sh" "$corpus/rig"
fuzz dispatcher_fuzz "$corpus/dispatcher" & dispatcher=$!
fuzz input_file_fuzz "$corpus/files" & files=$!
fuzz rig_reader_fuzz "$corpus/rig" "$rig_fuzz_seconds" & rig=$!
mkdir -p "$corpus/osc"  # seeded with one pose: /ypr 30 -10 5
printf '/ypr\0\0\0\0,fff\0\0\0\0\x41\xf0\0\0\xc1\x20\0\0\x40\xa0\0\0' > "$corpus/osc/ypr"
fuzz osc_packet_fuzz "$corpus/osc" "$osc_fuzz_seconds" & osc=$!
failed=0
for job in "dispatcher_fuzz $dispatcher" "input_file_fuzz $files" "rig_reader_fuzz $rig" "osc_packet_fuzz $osc"; do
  set -- $job
  if wait "$2"; then
    echo "$1: $(grep -m1 -E '^Done' "$corpus/$1.log")"  # "Done N runs in T second(s)"
  else
    tail -n 60 "$corpus/$1.log"; echo "fuzz: $1 found a fault"; failed=1
  fi
done
[ "$failed" = 0 ] || exit 1
echo "fuzz: no crash"
