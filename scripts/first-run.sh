#!/usr/bin/env bash
# Set-up, build, then the product's main job on its built-in default: load
# the plug-in as a host does and show what the host sees.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${KIV_BUILD_DIR:-$root/build}
"$root/scripts/setup.sh"
echo
echo "Plug-in file: $build/source/KivAmbiDec2o.so"
echo
"$build/host/vst-describe" "$build/source/KivAmbiDec2o.so"
