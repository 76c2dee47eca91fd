#!/usr/bin/env bash
# Installs the package that scripts/package.sh built (as root), checks that
# hosts and users find what it installs where they look, with nothing set
# up, then purges it and checks that every file it installed is gone. The
# machine is left as it was.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
deb=$(ls "$root"/dist/kiv-ambidec2o_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || { echo "package install test: no package in dist/ (run scripts/package.sh)" >&2; exit 1; }
if [ "$(id -u)" -ne 0 ]; then
  echo "package install test: skipped (installing a package needs root)"
  exit 0
fi
if dpkg-query -W -f='${Status}' kiv-ambidec2o 2>/dev/null | grep -q 'ok installed'; then
  echo "package install test: kiv-ambidec2o is installed on this machine already; not touching it" >&2
  exit 1
fi
mapfile -t files < <(dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -e 's|^\./|/|' -e '/\/$/d')
for f in "${files[@]}"; do
  [ ! -e "$f" ] || { echo "package install test: $f exists before the install; not touching it" >&2; exit 1; }
done
work=$(mktemp -d)
purge() {
  DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq kiv-ambidec2o >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap purge EXIT

echo "== apt-get install $deb"
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; exit 1; }
diff <(printf '%s\n' "${files[@]}" | sort) <(dpkg -L kiv-ambidec2o | sort | while read -r p; do
  [ -d "$p" ] || echo "$p"; done) || { echo "package install test: installed files differ from the package's" >&2; exit 1; }

echo "== Ardour's VST scanner, on the file where hosts look (no LXVST_PATH, a fresh home)"
scanner=$(ls /usr/lib/ardour*/ardour-vst-scanner 2>/dev/null | sort -V | tail -n 1 || true)
if [ -n "$scanner" ]; then
  (unset LXVST_PATH VST_PATH; export HOME=$work/home XDG_CACHE_HOME=$work/home/.cache
   LD_LIBRARY_PATH=$(dirname "$scanner") "$scanner" -f /usr/lib/vst/KivAmbiDec2o.so >"$work/scan.log" 2>&1) ||
    { cat "$work/scan.log"; exit 1; }
  grep -h 'name="2nd Order Decoder for Zorvex"' "$(find "$work/home/.cache" -name '*.v2i' | head -n 1)" >/dev/null ||
    { echo "package install test: the scanner indexed no entry for the plug-in" >&2; exit 1; }
  echo "indexed: $(grep -ho 'id="[0-9]*" name="[^"]*"' "$(find "$work/home/.cache" -name '*.v2i' | head -n 1)")"
else
  echo "(no Ardour installed: skipped)"
fi

if [ -d /usr/lib/lv2/KivAmbiDec2o.lv2 ]; then
  echo "== lv2ls, with no LV2_PATH"
  (unset LV2_PATH; HOME=$work/home lv2ls) | tee "$work/lv2ls.log"
  grep -q . "$work/lv2ls.log" || { echo "package install test: lv2ls lists nothing" >&2; exit 1; }
fi

echo "== bformat-decode demo, from /usr/bin"
[ "$(command -v bformat-decode)" = /usr/bin/bformat-decode ] || { echo "bformat-decode is not /usr/bin's" >&2; exit 1; }
(cd "$work" && bformat-decode demo demo >"$work/demo.log") || { cat "$work/demo.log"; exit 1; }
head -n 3 "$work/demo.log"
ls "$work/demo"

echo "== bformat-decode info: the installed plug-in, found beside the program"
bformat-decode info > "$work/info.log" || { cat "$work/info.log"; exit 1; }
grep -m 1 '/usr/lib/vst/KivAmbiDec2o.so' "$work/info.log" || { echo "info did not find /usr/lib/vst/KivAmbiDec2o.so" >&2; exit 1; }

echo "== man bformat-decode"
MANWIDTH=80 man bformat-decode 2>/dev/null | head -n 5
MANWIDTH=80 man bformat-decode 2>/dev/null | grep -q 'SUBCOMMANDS' || { echo "the manual page does not render" >&2; exit 1; }
MANWIDTH=80 man vst-describe 2>/dev/null | grep -q 'vst-describe' || { echo "vst-describe's manual page does not render" >&2; exit 1; }

echo "== apt-get purge"
trap - EXIT
DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq kiv-ambidec2o >/dev/null
rm -rf "$work"
left=0
for f in "${files[@]}"; do
  if [ -e "$f" ]; then echo "left behind: $f" >&2; left=1; fi
done
[ "$left" -eq 0 ] || exit 1
! dpkg-query -W kiv-ambidec2o >/dev/null 2>&1 || ! dpkg-query -W -f='${Status}' kiv-ambidec2o | grep -q installed ||
  { echo "the package is still known to dpkg as installed" >&2; exit 1; }
echo "package install test: installed, found where hosts and users look, purged without a trace (${#files[@]} files)"
