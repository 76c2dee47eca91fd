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
# The folders the package makes (those not there before): gone again after the purge.
mapfile -t made < <(dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -n -e 's|^\./|/|' -e 's|/$||p' |
  while read -r d; do [ -z "$d" ] || [ -e "$d" ] || echo "$d"; done)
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

# Ardour's VST scanner indexes FILE where it lies, and a new session lists and
# loads the plug-in NAME from it (no LXVST_PATH).
ardour_finds() {
  local file=$1 name=$2 tag
  tag=$(basename "$file" .so)
  (unset LXVST_PATH VST_PATH
   export HOME=$work/home XDG_CACHE_HOME=$work/home/.cache XDG_CONFIG_HOME=$work/home/.config
   mkdir -p "$XDG_CONFIG_HOME/ardour7"
   LD_LIBRARY_PATH=$(dirname "$scanner") "$scanner" -f "$file" >"$work/scan-$tag.log" 2>&1 ||
     { cat "$work/scan-$tag.log"; exit 1; }
   ardour7-new_empty_session "$work/session-$tag" check >/dev/null 2>&1
   cat >"$work/find-$tag.lua" <<LUA
AudioEngine:set_backend("None (Dummy)", "", "")
local s = load_session("$work/session-$tag", "check")
for p in ARDOUR.LuaAPI.list_plugins():iter() do
  if p.type == ARDOUR.PluginType.LXVST and p.name == "$name" then print("listed: " .. p.path) end
end
local proc = ARDOUR.LuaAPI.new_plugin(s, "$name", ARDOUR.PluginType.LXVST, "")
print(proc:isnil() and "not loaded" or "loaded in a session")
LUA
   timeout 120 ardour7-lua "$work/find-$tag.lua" >"$work/find-$tag.log" 2>&1 || true)
  grep -E '^(listed|loaded|not loaded)' "$work/find-$tag.log" || true
  grep -q "^listed: $file" "$work/find-$tag.log" && grep -q '^loaded in a session' "$work/find-$tag.log" ||
    { echo "package install test: Ardour does not find $name in $(dirname "$file")" >&2; exit 1; }
}

echo "== Ardour: its VST scanner indexes each file where it lies, and a session finds it (no LXVST_PATH)"
scanner=$(ls /usr/lib/ardour*/ardour-vst-scanner 2>/dev/null | sort -V | tail -n 1 || true)
if [ -n "$scanner" ] && command -v ardour7-lua >/dev/null && command -v ardour7-new_empty_session >/dev/null; then
  ardour_finds /usr/lib/vst/KivAmbiDec2o.so "2nd Order Decoder for Zorvex"
  ardour_finds /usr/lib/vst/KivAmbiDecRig.so "Rig Decoder for Zorvex"
else
  echo "(no Ardour installed: skipped)"
fi

echo "== lv2ls and lv2info, with no LV2_PATH: both editions, the rig edition's presets"
for bundle in KivAmbiDec2o.lv2 KivAmbiDecRig.lv2; do
  uri=$(grep -o '<urn:[^>]*>' "/usr/lib/lv2/$bundle/manifest.ttl" | head -n 1 | tr -d '<>')
  (unset LV2_PATH; HOME=$work/home lv2ls) | grep -Fx "$uri" ||
    { echo "package install test: lv2ls does not list $uri" >&2; exit 1; }
  (unset LV2_PATH; HOME=$work/home lv2info "$uri") >"$work/lv2info-$bundle.log" 2>&1 || true
  grep -m 2 -E '^\s*(Name|Bundle):' "$work/lv2info-$bundle.log" ||
    { echo "package install test: lv2info knows nothing of $uri" >&2; exit 1; }
done
[ "$uri" = urn:quelmar:KivAmbiDecRig ] || { echo "package install test: the rig bundle is $uri's" >&2; exit 1; }
# The shipped decoders, in the system folder the rig edition reads its programs from.
mapfile -t decoders < <(printf '%s\n' "${files[@]}" | grep '^/usr/share/kivambidec-rig/decoders/[^/]*\.json$')
echo "${#decoders[@]} decoders in /usr/share/kivambidec-rig/decoders"
[ "${#decoders[@]}" -gt 0 ] || { echo "package install test: the package holds no rig decoder" >&2; exit 1; }
presets=$(sed -n '/^\s*Presets:/,/^\s*$/p' "$work/lv2info-KivAmbiDecRig.lv2.log" | tail -n +2 | sed -e 's/^\s*//' -e 's/\s*$//')
echo "lv2info lists the presets: $(echo $presets)"
for d in "${decoders[@]}"; do
  grep -qFx "$(basename "$d" .json)" <<<"$presets" ||
    { echo "package install test: lv2info lists no preset $(basename "$d" .json)" >&2; exit 1; }
done

echo "== vst-describe: the rig edition's programs are the installed decoders (a HOME of nothing)"
(unset XDG_DATA_HOME XDG_DATA_DIRS; HOME=$work/home vst-describe /usr/lib/vst/KivAmbiDecRig.so) >"$work/describe.log" 2>&1 ||
  { cat "$work/describe.log"; exit 1; }
programs=$(sed -n '/^programs (/,/^inputs (/p' "$work/describe.log" | sed -n 's/^ *[0-9][0-9]*  "\(.*\)"$/\1/p')
echo "programs: $(echo $programs)"
for d in "${decoders[@]}"; do
  grep -qFx "$(basename "$d" .json)" <<<"$programs" ||
    { cat "$work/describe.log" >&2; echo "package install test: no program $(basename "$d" .json) in the VST edition" >&2; exit 1; }
done
[ "$(wc -l <<<"$programs")" -eq "${#decoders[@]}" ] ||
  { echo "package install test: the VST edition's programs are not the installed decoders alone" >&2; exit 1; }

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
MANWIDTH=80 man bformat-decode 2>/dev/null | grep -q 'EXIT STATUS' || { echo "the manual page says nothing of the exit status" >&2; exit 1; }
MANWIDTH=80 man vst-describe 2>/dev/null | grep -q 'vst-describe' || { echo "vst-describe's manual page does not render" >&2; exit 1; }

echo "== apt-get purge"
trap - EXIT
DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq kiv-ambidec2o >/dev/null
rm -rf "$work"
left=0
for f in "${files[@]}" "${made[@]}"; do
  if [ -e "$f" ]; then echo "left behind: $f" >&2; left=1; fi
done
[ "$left" -eq 0 ] || exit 1
! dpkg-query -W kiv-ambidec2o >/dev/null 2>&1 || ! dpkg-query -W -f='${Status}' kiv-ambidec2o | grep -q installed ||
  { echo "the package is still known to dpkg as installed" >&2; exit 1; }
echo "package install test: installed, found where hosts and users look, purged without a trace (${#files[@]} files, ${#made[@]} folders of its own)"
