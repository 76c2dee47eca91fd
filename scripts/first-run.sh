#!/usr/bin/env bash
# Set-up, then only what the demo needs (the VST 2.4 plug-in, the LV2 bundle
# and the renderer bformat-decode), then the demo: a synthesised B-format
# scene decoded with each of the three programs into examples-out/demo (or
# the folder given). The build's output goes to build/first-run.log.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${KIV_BUILD_DIR:-$root/build}
start=$(date +%s)
targets=(KivAmbiDec2o bformat-decode)
grep -q '^KIV_LV2:BOOL=OFF' "$build/CMakeCache.txt" 2>/dev/null || targets+=(KivAmbiDec2o_lv2_bundle)
echo "first-run: building ${targets[*]} into $build (log: $build/first-run.log)"
KIV_BUILD_LOG="$build/first-run.log" "$root/scripts/setup.sh" "${targets[@]}"
echo "first-run: built in $(( $(date +%s) - start )) s"
echo "  VST 2.4 plug-in: $build/source/KivAmbiDec2o.so"
[ -d "$build/lv2/KivAmbiDec2o.lv2" ] && echo "  LV2 bundle:      $build/lv2/KivAmbiDec2o.lv2"
echo "  renderer:        $build/tools/bformat-decode (export PATH=\"$build/tools:\$PATH\" to call it by name)"
echo
"$build/tools/bformat-decode" demo "${1:-$root/examples-out/demo}"
