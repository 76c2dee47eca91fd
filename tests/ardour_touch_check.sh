#!/usr/bin/env bash
# A knob of the plug-in's own editor dragged in Ardour 7 while the
# parameter's automation is in MODE (Touch, Latch, Write, Manual) and the
# transport stands still (or rolls, with ROLL=1), under a private Xvfb; the
# VST 2.4 edition, or with EDITION=LV2 the LV2 bundle from the build tree. It
# prints whether Ardour lived through the drag, and when it did not, the
# top of the crashed thread's stack (the session runs under gdb).
#
# Ardour 7.3 ends on such a drag in Touch mode with the transport stopped:
# its VST event thread, on which every plug-in editor runs, has no tempo
# map, and the automation list of a plug-in parameter counts in beats. The
# script is how that was found; docs/editor.md has the details.
#
# It clicks at the screen positions of Ardour 7.3's default layout, which no
# other version promises: the suite skips it unless KIV_ARDOUR_GUI=1. By hand:
#   KIV_ARDOUR_GUI=1 tests/ardour_touch_check.sh build/source/KivAmbiDec2o.so Touch
#   EDITION=LV2 KIV_ARDOUR_GUI=1 tests/ardour_touch_check.sh build/source/KivAmbiDec2o.so Touch
# With SHOT=FILE.png it also writes the editor as it looks after the drag.
# Exit status: 0 Ardour lived, 1 it crashed, 77 skipped.
set -euo pipefail
if [ "${KIV_ARDOUR_GUI:-}" != 1 ]; then
  echo "skipped: drives Ardour's GUI by screen positions; run by hand with KIV_ARDOUR_GUI=1"
  exit 77
fi
plugin=$(readlink -f "$1")
mode=${2:-Touch}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/ardour_env.sh"
ardour_tools_present || exit 77
for tool in gdb xdotool Xvfb; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit 77; }
done
case $mode in Touch|Latch|Write|Manual) ;; *) echo "MODE is Touch, Latch, Write or Manual" >&2; exit 2;; esac
binary=$(ls /usr/lib/ardour7/ardour-7* 2>/dev/null | head -n 1)
[ -x "$binary" ] || { echo "skipped: no Ardour 7 binary in /usr/lib/ardour7"; exit 77; }

work=$(mktemp -d)
xvfb=0 host=0
cleanup() {
  [ "$host" = 0 ] || kill "$host" 2>/dev/null || true
  [ "$host" = 0 ] || wait "$host" 2>/dev/null || true
  [ "$xvfb" = 0 ] || kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
ardour_prepare "$plugin" "$work"
# The LF pattern: parameter 0 of the VST edition, port 13 of the LV2 one.
type=LXVST name="2nd Order Decoder for Zorvex" parameter=0
if [ "${EDITION:-VST}" = LV2 ]; then  # Ardour finds an LV2 plug-in by its URI
  type=LV2 name="urn:quelmar:KivAmbiDec2o" parameter=13
  export LV2_PATH="$(dirname "$plugin")/../lv2:/usr/lib/lv2"
fi
state=$mode
[ "$mode" = Manual ] && state=Off
cat > "$work/insert.lua" <<EOF
AudioEngine:set_backend("None (Dummy)", "", "")
local s = load_session("$work/session", "check")
local track = s:new_audio_track(5, 8, nil, 1, "Decoder", ARDOUR.PresentationInfo.max_order,
                                ARDOUR.TrackMode.Normal, true):front()
local p = ARDOUR.LuaAPI.new_plugin(s, "$name", ARDOUR.PluginType.$type, "")
track:add_processor_by_index(p, 0, nil, true)
local parameter = Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, $parameter)
p:to_insert():to_automatable():automation_control(parameter, false):set_automation_state(ARDOUR.AutoState.$state)
s:save_state("", false, false, false, false, false)
EOF
ardour7-lua "$work/insert.lua" >"$work/lua.log" 2>&1 || { tail -n 15 "$work/lua.log"; echo "Ardour could not make the session"; exit 2; }
ardour_gui_prepare "$work"

# What /usr/bin/ardour sets before it starts the binary.
export GTK_PATH=/etc/ardour7:/usr/lib/ardour7 LD_LIBRARY_PATH=/usr/lib/ardour7 ARDOUR_SELF=ardour
export ARDOUR_DATA_PATH=/usr/share/ardour7 ARDOUR_CONFIG_PATH=/etc/ardour7 ARDOUR_DLL_PATH=/usr/lib/ardour7
gdb -batch -ex 'handle SIGPIPE nostop noprint pass' -ex 'handle SIG32 nostop noprint' \
    -ex 'handle SIG33 nostop noprint' -ex run -ex 'bt 12' \
    --args "$binary" -n -a "$work/session/check.ardour" >"$work/gdb.log" 2>&1 </dev/null &
host=$!


ardour_start_dummy
[ "${ROLL:-0}" = 1 ] && { xdotool key space; sleep 1; }
ardour_click 1326 73 1 3             # the mixer
xdotool mousemove 355 207 click --repeat 2 --delay 80 1  # the plug-in's own editor
ardour_wait_for '^editor$' 10
sleep 2
eval "$(xdotool search --name '^editor$' getwindowgeometry --shell | grep -E '^(X|Y)=')"

# The low-frequency pattern knob, from its top round to its right.
xdotool mousemove $((X + 69)) $((Y + 8)) mousedown 1
for p in "76 9" "85 12" "92 20" "99 35"; do
  set -- $p
  sleep 0.2
  xdotool mousemove $((X + $1)) $((Y + $2)) 2>/dev/null || true
done
xdotool mouseup 1 2>/dev/null || true
for _ in $(seq 10); do
  grep -q 'received signal' "$work/gdb.log" && break
  sleep 1
done
when="${EDITION:-VST} edition, transport $([ "${ROLL:-0}" = 1 ] && echo rolling || echo stopped)"
if grep -q 'received signal SIGSEGV' "$work/gdb.log"; then
  echo "$mode, $when: Ardour crashed"
  grep -A 12 'received signal SIGSEGV' "$work/gdb.log" | grep -E '^(Thread|#)' | cut -c 1-160
  exit 1
fi
if [ -n "${SHOT:-}" ]; then
  xwd -root -silent > "$work/screen.xwd"
  python3 "$here/x11_shots.py" png "$work/screen.xwd" "$SHOT" "$X" "$Y" 550 250
fi
echo "$mode, $when: Ardour lived through the drag"
