#!/usr/bin/env bash
# Loads the plug-in in a host that nobody here wrote: the VST2 scanner of the
# Debian digital audio workstation package (ardour), which opens the file as
# the workstation does and records what it found in its plug-in cache.
set -euo pipefail
plugin=$(readlink -f "$1")
scanner=$(ls /usr/lib/ardour*/ardour-vst-scanner 2>/dev/null | sort -V | tail -n 1 || true)
if [ -z "$scanner" ]; then
  echo "no ardour VST2 scanner installed (Debian package ardour)" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CACHE_HOME="$work/cache" HOME="$work"
LD_LIBRARY_PATH="$(dirname "$scanner")${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
  "$scanner" -f "$plugin"
cache=$(find "$work/cache" -name '*.v2i' | head -n 1)
[ -n "$cache" ] || { echo "the scanner wrote no cache entry"; exit 1; }
cat "$cache"
expect() {
  grep -q "$1" "$cache" || { echo "missing in the host's view: $1"; exit 1; }
}
expect "id=\"$((0x51523242))\""      # 'QR2B'
expect 'name="2nd Order Decoder for Zorvex"'
expect 'creator="Quelmar"'
expect 'n_inputs="5"'
expect 'n_outputs="8"'
expect 'can_process_replace="1"'
echo "the foreign host sees the plug-in as expected"
