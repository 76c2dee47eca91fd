#!/usr/bin/env bash
# Builds the plug-ins alone (the VST 2.4 file and the LV2 bundle), as a
# packager or a user without the tools' libraries would: CLI11, libsndfile,
# GoogleTest and Google Benchmark are hidden from CMake and pkg-config, so the
# build proves it needs none of them.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
pc=$(mktemp -d)
out=${1:-$pc/build}
trap 'rm -rf "$pc"' EXIT
# Every pkg-config file the machine has, except libsndfile's.
for dir in $(pkg-config --variable pc_path pkg-config | tr ':' ' '); do
  [ -d "$dir" ] || continue
  for f in "$dir"/*.pc; do
    [ -e "$f" ] || continue
    case $(basename "$f") in sndfile.pc) ;; *) ln -sf "$f" "$pc/" ;; esac
  done
done
PKG_CONFIG_LIBDIR=$pc PKG_CONFIG_PATH= cmake --no-warn-unused-cli -S "$root" -B "$out" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIV_WERROR=ON \
  -DKIV_TOOLS=OFF -DBUILD_TESTING=OFF -DKIV_BENCH=OFF \
  -DCMAKE_DISABLE_FIND_PACKAGE_CLI11=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >/dev/null
PKG_CONFIG_LIBDIR=$pc cmake --build "$out" -j "$(nproc)" --target KivAmbiDec2o KivAmbiDec2o_lv2_bundle >/dev/null
test -f "$out/source/KivAmbiDec2o.so"
for f in manifest.ttl KivAmbiDec2o.ttl presets.ttl KivAmbiDec2o.so KivAmbiDec2o_ui.so; do
  test -f "$out/lv2/KivAmbiDec2o.lv2/$f"
done
echo "plug-in-only build: KivAmbiDec2o.so and KivAmbiDec2o.lv2 built without CLI11, libsndfile, GoogleTest or Google Benchmark"
