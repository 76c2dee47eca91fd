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

# For the scripts that drive Ardour's own window (xdotool, Ardour 7.3's
# default layout on a 1600 x 1000 screen):
#   ardour_gui_prepare WORK    no first-run wizard, the dummy backend on
#                              offer, a private Xvfb (its pid in $xvfb, DISPLAY set)
#   ardour_wait_for NAME SECONDS [press]   until a window of that name shows;
#                              with press, Return dismisses notices meanwhile
#   ardour_click X Y [BUTTON [PAUSE]]
#   ardour_start_dummy         the audio set-up answered: None (Dummy), Start
ardour_gui_prepare() {
  local work=$1
  touch "$XDG_CONFIG_HOME/ardour7/.a7"
  cat > "$XDG_CONFIG_HOME/ardour7/config" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour><Config><Option name="hide-dummy-backend" value="0"/></Config></Ardour>
XML
  exec 3<> "$work/display"
  Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -n 1 "$work/display")"
}

ardour_wait_for() {
  for _ in $(seq "$2"); do
    xdotool search --name "$1" >/dev/null 2>&1 && return 0
    [ "${3:-}" = press ] && xdotool key Return 2>/dev/null
    sleep 1
  done
  echo "Ardour never showed \"$1\""
  return 1
}

ardour_click() { xdotool mousemove "$1" "$2" click "${3:-1}"; sleep "${4:-1}"; }

ardour_start_dummy() {
  ardour_wait_for 'Audio/MIDI Setup' 90 press
  sleep 2
  ardour_click 806 358; ardour_click 790 403  # audio system: None (Dummy)
  ardour_click 1022 660                       # Start
  ardour_wait_for ' - Ardour' 30
  sleep 3
}
