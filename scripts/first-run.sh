#!/usr/bin/env bash
# Set-up, build, then the product's main job on its built-in default: a
# synthesised B-format scene decoded with each of the three programs.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${KIV_BUILD_DIR:-$root/build}
"$root/scripts/setup.sh"
echo
echo "Plug-in file: $build/source/KivAmbiDec2o.so (see README: installing it)"
echo
"$build/tools/bformat-decode" demo "${1:-bformat-demo}"
