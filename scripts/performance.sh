#!/usr/bin/env bash
# Regenerates docs/performance.md from one run on this machine: every
# benchmark binary of the build (each executable in BUILD_DIR/bench:
# decoder_bench with its floors first, then the others, instance_heap's
# heap figures among them), and decoder_bench of older commits as peers,
# one after the other, each pinned to one core (render_bench to two), with repetitions; the page
# gives medians and ratios formed within this one run, and says of every
# figure whose bench did not run that it did not. A run takes about eight
# minutes on a loaded 15-core machine, three of them rig_player_bench's.
#   scripts/performance.sh [BUILD_DIR]
# KIV_BENCH_CORE: the core (default: the last); KIV_BENCH_REPS: repetitions
# (default 5); KIV_BENCH_PEERS: commits whose decoder_bench runs beside ours
# (default: where this branch left main, git merge-base HEAD main, unless
# that is the commit measured; set it empty for none), built in a temporary
# folder with KIV_JOBS jobs; KIV_BENCH_PEER_BUILDS: "COMMIT=BUILD_DIR ..."
# to use builds made before instead; KIV_BENCH_OUT: a folder that keeps the
# run's JSON files and outputs; KIV_BENCH_BEFORE: another build's plug-in
# file, timed turn about with ours (KIV_BENCH_BEFORE_NAME: what the page
# calls it, such as its commit); KIV_BENCH_PAGE: where the page goes
# (default docs/performance.md).
set -euo pipefail
case ${1:-} in
  -h | --help) sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0"; exit 0 ;;
esac
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
core=${KIV_BENCH_CORE:-$(($(nproc) - 1))}
reps=${KIV_BENCH_REPS:-5}
page=${KIV_BENCH_PAGE:-$root/docs/performance.md}
out=${KIV_BENCH_OUT:-$(mktemp -d)}
mkdir -p "$out"
[ -n "${KIV_BENCH_OUT:-}" ] || trap 'rm -rf "$out"' EXIT
command -v taskset >/dev/null || { echo "performance: taskset (util-linux) is needed" >&2; exit 1; }
[ -d "$build/bench" ] || { echo "performance: $build/bench: no benchmarks built there" >&2; exit 1; }
# The commit measured: the one checked out when the run starts (the build is
# assumed to be of it), marked when the tree has changes of its own.
head=$(git -C "$root" rev-parse --short=7 HEAD)
measured=$head
git -C "$root" diff --quiet HEAD -- . ':!docs/performance.md' 2>/dev/null || measured="$measured with local changes"

# The bench binaries of the build: decoder_bench first (the floors the
# others are held to), then the rest by name.
benches=()
[ -x "$build/bench/decoder_bench" ] && benches+=(decoder_bench)
while IFS= read -r bin; do
  [ "$bin" = decoder_bench ] || benches+=("$bin")
done < <(find "$build/bench" -maxdepth 1 -type f -executable -printf '%f\n' | sort)

# A render writes on a thread of its own while it decodes: render_bench is
# given a second core beside the run's, every other bench the one.
partner=$(( core > 0 ? core - 1 : core + 1 ))
cores_of() {
  case $1 in
    render_bench) echo "$core,$partner" ;;
    *) echo "$core" ;;
  esac
}

# A render of 20 s takes about a sixth of a second: a longer minimum time
# gives each repetition several renders, not one cold one.
min_time_of() {
  case $1 in
    render_bench) echo 0.3 ;;
    *) echo 0.05 ;;
  esac
}

failed=""
step=0
steps=${#benches[@]}
# NAME: the files' name in the run's folder; BINARY [ARGS...].
run() {
  local name=$1 bin=$2 started rc=0
  shift 2
  started=$(date +%s)
  echo "performance: [$step/$steps] $(basename "$bin") ($name), $(( started - t0 )) s into the run" >&2
  if [ "$(basename "$bin")" = instance_heap ]; then
    # Not a timing: the heap of its instances, an editor opened where an X
    # server can be reached (a virtual one when there is no display).
    local x=()
    [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null && x=(xvfb-run -a)
    taskset -c "$core" "${x[@]}" "$bin" "$@" >"$out/$name.txt" 2>&1 || rc=$?
  else
    taskset -c "$(cores_of "$(basename "$bin")")" "$bin" --benchmark_repetitions="$reps" \
      --benchmark_min_time="$(min_time_of "$(basename "$bin")")" \
      --benchmark_enable_random_interleaving=true --benchmark_out="$out/$name.json" \
      --benchmark_out_format=json "$@" >"$out/$name.txt" 2>&1 || rc=$?
  fi
  if [ "$rc" -ne 0 ]; then
    echo "performance: $(basename "$bin") failed (exit $rc); its output: $out/$name.txt" >&2
    failed="$failed $name=$rc"
  fi
  echo "performance:   $(basename "$bin") took $(( $(date +%s) - started )) s" >&2
}

# Peers: older commits' decoder_bench, built once here unless given.
declare -A peerBuild=()
for pair in ${KIV_BENCH_PEER_BUILDS:-}; do
  peerBuild[$(git -C "$root" rev-parse --short=7 "${pair%%=*}")]=${pair#*=}
done
peers=""
for commit in ${KIV_BENCH_PEERS-$(git -C "$root" merge-base HEAD main 2>/dev/null || true)}; do
  short=$(git -C "$root" rev-parse --short=7 "$commit^{commit}")
  if [ "$short" = "$head" ]; then
    echo "performance: $commit is the commit measured: no peer" >&2
    continue
  fi
  peers="$peers $short"
done
peers=${peers# }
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
steps=$(( steps + $(wc -w <<<"$peers") ))

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
started=$(date -u '+%Y-%m-%d %H:%M UTC')
t0=$(date +%s)
for bin in "${benches[@]}"; do
  step=$((step + 1))
  run "${bin%_bench}" "$build/bench/$bin"
  if [ "$bin" = decoder_bench ]; then
    for commit in $peers; do
      step=$((step + 1))
      run "before-$commit" "${peerBuild[$commit]}/bench/decoder_bench" --benchmark_filter='^(Ours|Floor)/'
    done
  fi
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)
seconds=$(( $(date +%s) - t0 ))
echo "performance: every bench ran in $seconds s" >&2

machine="$(lscpu | sed -n 's/^Model name: *//p' | head -1), $(nproc) cores"
python3 "$root/scripts/performance_page.py" "$out" \
  --machine "$machine" --load "$load_before" --load-after "$load_after" --started "$started" \
  --minutes "$(( (seconds + 30) / 60 ))" --core "$core" --reps "$reps" --commit "$measured" \
  --peers "$peers" --benches "${benches[*]}" --failed "${failed# }" --min-time "$(min_time_of decoder_bench)" \
  --render-min-time "$(min_time_of render_bench)" --before-name "${KIV_BENCH_BEFORE_NAME:-}" >"$page.new" || { rm -f "$page.new"; exit 1; }
mv "$page.new" "$page"
echo "performance: wrote $page" >&2
