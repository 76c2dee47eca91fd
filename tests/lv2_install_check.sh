#!/usr/bin/env bash
# `cmake --install` puts the LV2 bundle, whole, into the LV2 folder under the
# prefix (lib/lv2 for /usr/local, as GNUInstallDirs says), where LV2's own
# tools find the plug-in and its presets.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
bundle=$(find "$prefix" -type d -name KivAmbiDec2o.lv2)
[ -n "$bundle" ] || { echo "no bundle under $prefix"; exit 1; }
echo "installed: ${bundle#"$prefix"/}"
for f in manifest.ttl KivAmbiDec2o.ttl presets.ttl KivAmbiDec2o.so KivAmbiDec2o_ui.so; do
  [ -f "$bundle/$f" ] || { echo "missing in the installed bundle: $f"; exit 1; }
done
if ! command -v lv2ls >/dev/null; then
  echo "skipped the look-up: lv2ls is not installed (Debian package lilv-utils)"
  exit 0
fi
lv2ls_out=$(LV2_PATH=$(dirname "$bundle") lv2ls)
echo "lv2ls: $lv2ls_out"
grep -qx 'urn:quelmar:KivAmbiDec2o' <<<"$lv2ls_out" || { echo "lv2ls does not list the installed plug-in"; exit 1; }
