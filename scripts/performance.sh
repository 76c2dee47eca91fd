#!/usr/bin/env bash
# Regenerates docs/performance.md from one run on this machine: every
# benchmark binary of the build (decoder_bench with its floors, lv2_bench,
# rig_bench, render_bench), and decoder_bench of older commits as peers,
# one after the other, each pinned to one core, with repetitions; the page
# gives medians and ratios formed within this one run.
#   scripts/performance.sh [BUILD_DIR]
# KIV_BENCH_CORE: the core (default: the last); KIV_BENCH_REPS: repetitions
# (default 5); KIV_BENCH_PEERS: commits whose decoder_bench runs beside ours
# (default: where this branch left main, git merge-base HEAD main),
# built in a temporary folder; KIV_BENCH_PEER_BUILDS: "COMMIT=BUILD_DIR ..."
# to use builds made before instead; KIV_BENCH_OUT: a folder that keeps
# the run's JSON files and outputs; KIV_BENCH_BEFORE: another build's
# plug-in file, timed turn about with ours (KIV_BENCH_BEFORE_NAME: what
# the page calls it, such as its commit).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
core=${KIV_BENCH_CORE:-$(($(nproc) - 1))}
reps=${KIV_BENCH_REPS:-5}
out=${KIV_BENCH_OUT:-$(mktemp -d)}  # KIV_BENCH_OUT: keep the run's JSON files there
mkdir -p "$out"
[ -n "${KIV_BENCH_OUT:-}" ] || trap 'rm -rf "$out"' EXIT
# The commit measured: the one checked out when the run starts (the build is
# assumed to be of it), marked when the tree has changes of its own.
measured=$(git -C "$root" rev-parse --short HEAD)
git -C "$root" diff --quiet HEAD -- . ':!docs/performance.md' 2>/dev/null || measured="$measured with local changes"
command -v taskset >/dev/null || { echo "performance: taskset (util-linux) is needed" >&2; exit 1; }

run() {  # NAME BINARY [ARGS...]
  local name=$1 bin=$2
  shift 2
  echo "performance: $name ($bin)" >&2
  taskset -c "$core" "$bin" --benchmark_repetitions="$reps" --benchmark_min_time=0.05 \
    --benchmark_enable_random_interleaving=true --benchmark_out="$out/$name.json" \
    --benchmark_out_format=json "$@" >"$out/$name.txt" 2>&1
}

# Peers: older commits' decoder_bench, built once here unless given.
declare -A peerBuild=()
for pair in ${KIV_BENCH_PEER_BUILDS:-}; do peerBuild[${pair%%=*}]=${pair#*=}; done
peers=${KIV_BENCH_PEERS:-$(git -C "$root" merge-base HEAD main 2>/dev/null | cut -c1-7 || true)}
for commit in $peers; do
  dir=${peerBuild[$commit]:-}
  if [ -z "$dir" ]; then
    src="$out/src-$commit"
    mkdir -p "$src"
    git -C "$root" archive "$commit" | tar -x -C "$src"
    echo "performance: building decoder_bench of $commit" >&2
    cmake -S "$src" -B "$src/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$src/build" -j "${KIV_JOBS:-8}" --target decoder_bench >/dev/null
    dir="$src/build"
  fi
  peerBuild[$commit]=$dir
done

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
started=$(date -u '+%Y-%m-%d %H:%M UTC')
t0=$(date +%s)
run decoder "$build/bench/decoder_bench"
for commit in $peers; do
  run "before-$commit" "${peerBuild[$commit]}/bench/decoder_bench" --benchmark_filter='^(Ours|Floor)/'
done
[ -x "$build/bench/lv2_bench" ] && run lv2 "$build/bench/lv2_bench"
[ -x "$build/bench/rig_bench" ] && run rig "$build/bench/rig_bench"
[ -x "$build/bench/render_bench" ] && run render "$build/bench/render_bench"
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

machine="$(lscpu | sed -n 's/^Model name: *//p' | head -1), $(nproc) cores"
python3 "$root/scripts/performance_page.py" "$out" \
  --machine "$machine" --load "$load_before" --load-after "$load_after" --started "$started" \
  --minutes "$(( ($(date +%s) - t0 + 30) / 60 ))" --core "$core" --reps "$reps" --commit "$measured" \
  --peers "$peers" >"$root/docs/performance.md"
echo "performance: wrote docs/performance.md" >&2
