#!/usr/bin/env bash
# Rendering speed: bformat-decode against sox doing the same plain-gain
# matrix (`sox ... remix` with the layout's gains) on the same 48 kHz
# five-channel file, both writing 32-bit float WAV, on one core. Prints each
# as a multiple of real time (the best of several runs, whole process).
#
#   bench/render_vs_sox.sh [BUILD_DIR] [SECONDS] [RUNS]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-${KIV_BUILD_DIR:-$root/build}}
seconds=${2:-60}
runs=${3:-5}
decode=$build/tools/bformat-decode
layout=hex-cf   # the default program's layout; its pattern of 1 passes every component unchanged

command -v sox >/dev/null || { echo "render_vs_sox: needs sox (apt-get install sox)" >&2; exit 1; }
[ -x "$decode" ] || { echo "render_vs_sox: build first ($decode is missing)" >&2; exit 1; }
pin=()
command -v taskset >/dev/null && pin=(taskset -c 0)

# In memory where the machine has it, so that disk write-back (shared with
# whatever else runs) does not decide the figure.
work=$(mktemp -d -p "${KIV_BENCH_DIR:-$( [ -d /dev/shm ] && echo /dev/shm || echo /tmp)}")
trap 'rm -rf "$work"' EXIT
sox -n -r 48000 -c 5 -e floating-point -b 32 "$work/in.wav" synth "$seconds" whitenoise vol 0.3

# The layout's matrix as sox remix arguments: one output channel per speaker,
# each the sum of the five inputs times their gains.
mapfile -t remix < <("$decode" layouts "$layout" --matrix | awk '
  /^    [WXYUV] / { row++; for (s = 2; s <= NF; s++) g[row, s - 1] = $s; n = NF - 1 }
  END { for (s = 1; s <= n; s++) { a = ""; for (r = 1; r <= row; r++) a = a (r > 1 ? "," : "") r "v" g[r, s]; print a } }')

best() {  # output command...: the shortest wall time of $runs runs, in seconds; each
          # run writes a new file (replacing one costs a file system flush)
  local out=$1 best=""
  shift
  for _ in $(seq "$runs"); do
    local t0 t1
    rm -f "$out"
    t0=$(date +%s.%N)
    "$@" >/dev/null
    t1=$(date +%s.%N)
    best=$(awk -v a="$t0" -v b="$t1" -v m="$best" 'BEGIN { d = b - a; print (m == "" || d < m) ? d : m }')
  done
  echo "$best"
}

ours=$(best "$work/ours.wav" "${pin[@]}" "$decode" render "$work/in.wav" "$work/ours.wav" --quiet)
theirs=$(best "$work/sox.wav" "${pin[@]}" sox "$work/in.wav" -e floating-point -b 32 "$work/sox.wav" remix "${remix[@]}")

# The two agree: the largest difference between the feeds.
diff=$(sox -m -v 1 "$work/ours.wav" -v -1 "$work/sox.wav" -n stat 2>&1 | awk '/Maximum amplitude/ { print $3 }')

printf '%d s of 48 kHz five-channel B-format to layout %s (%d feeds), best of %d runs on one core\n' \
  "$seconds" "$layout" "${#remix[@]}" "$runs"
awk -v s="$seconds" -v t="$ours" 'BEGIN { printf "bformat-decode render: %.3f s, %.0f x real time\n", t, s / t }'
awk -v s="$seconds" -v t="$theirs" 'BEGIN { printf "sox remix:             %.3f s, %.0f x real time\n", t, s / t }'
echo "largest difference between the two outputs: $diff"
