# Sourced by the scripts that run the plug-in in Ardour 7: a private home
# with the plug-in in a folder on LXVST_PATH, scanned by Ardour's own
# scanner, and an empty session.
#
#   ardour_tools_present        false (with the reason) where Ardour is missing
#   ardour_prepare PLUGIN WORK  home, scan and session "check" under WORK

ardour_tools_present() {
  scanner=$(ls /usr/lib/ardour*/ardour-vst-scanner 2>/dev/null | sort -V | tail -n 1 || true)
  if ! command -v ardour7-lua >/dev/null || ! command -v ardour7-new_empty_session >/dev/null || [ -z "$scanner" ]; then
    echo "skipped: ardour7-lua, ardour7-new_empty_session or the VST scanner is missing (Debian package ardour)"
    return 1
  fi
}

ardour_prepare() {
  local plugin=$1 work=$2
  export HOME="$work/home" XDG_CACHE_HOME="$work/home/.cache" XDG_CONFIG_HOME="$work/home/.config"
  export LXVST_PATH="$HOME/.vst"
  mkdir -p "$LXVST_PATH" "$XDG_CONFIG_HOME/ardour7"
  cp "$plugin" "$LXVST_PATH/"
  # Ardour reads its scanner's cache, which is stamped in whole seconds and
  # must not look older than the plug-in file.
  touch -d "@$(( $(date +%s) - 60 ))" "$LXVST_PATH/$(basename "$plugin")"
  LD_LIBRARY_PATH="$(dirname "$scanner")${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
    "$scanner" -f "$LXVST_PATH/$(basename "$plugin")" >/dev/null 2>&1
  ardour7-new_empty_session "$work/session" check >/dev/null 2>&1
}
