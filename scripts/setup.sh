#!/usr/bin/env bash
# Installs what is missing (as root; otherwise prints the apt-get line) and
# builds into build/: everything, or only the targets named as arguments.
# KIV_BUILD_LOG=FILE sends the build's output to FILE (shown only when the
# build fails); KIV_JOBS sets the parallel jobs (default: every core). A new
# build folder is made for Ninja, which compiles a library's sources without
# waiting for the libraries it links; one made before keeps its generator.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${KIV_BUILD_DIR:-$root/build}

missing=()
while read -r pkg; do
  [ -z "$pkg" ] && continue
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' "$root/scripts/packages.txt")

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    echo "setup: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  else
    echo "setup: missing Debian packages; install them with:" >&2
    echo "  sudo apt-get install --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
fi

werror=OFF
[ -n "${CI:-}" ] && werror=ON
targets=()
for t in "$@"; do targets+=(--target "$t"); done
generator=()
[ -f "$build/CMakeCache.txt" ] || ! command -v ninja >/dev/null || generator=(-G Ninja)
build_all() {
  cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIV_WERROR=$werror >/dev/null
  cmake --build "$build" -j "${KIV_JOBS:-$(nproc)}" "${targets[@]}"
}
if [ -n "${KIV_BUILD_LOG:-}" ]; then
  mkdir -p "$(dirname "$KIV_BUILD_LOG")"
  if ! build_all >"$KIV_BUILD_LOG" 2>&1; then
    tail -n 30 "$KIV_BUILD_LOG" >&2
    echo "setup: the build failed; its whole output is in $KIV_BUILD_LOG" >&2
    exit 1
  fi
else
  build_all
fi
