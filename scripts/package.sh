#!/usr/bin/env bash
# Builds the Debian package into dist/ from the files git tracks or would
# track (as they are in the working tree), in a folder of its own, then checks it with
# lintian: no error and no warning. KIV_JOBS sets the parallel jobs (default: every core).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dist=$root/dist
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
src=$work/kiv-ambidec2o
mkdir -p "$src" "$dist"
(cd "$root" && git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$src")
echo "package: building in $src"
(cd "$src" && dpkg-buildpackage -us -uc -b -j"${KIV_JOBS:-$(nproc)}" > "$work/build.log" 2>&1) || {
  tail -n 40 "$work/build.log"
  echo "package: dpkg-buildpackage failed (log above)" >&2
  exit 1
}
rm -f "$dist"/kiv-ambidec2o_*
cp "$work"/kiv-ambidec2o_*.deb "$work"/kiv-ambidec2o_*.buildinfo "$work"/kiv-ambidec2o_*.changes "$dist"/
deb=$(ls "$dist"/kiv-ambidec2o_*.deb)
echo "package: $deb"
dpkg-deb --contents "$deb" | awk '{print "  " $6}'
echo "lintian:"
lintian --fail-on error,warning --display-info "$dist"/kiv-ambidec2o_*.changes | sed 's/^/  /' || {
  echo "package: lintian reports errors or warnings (above)" >&2
  exit 1
}
echo "  (no error, no warning)"
