#!/usr/bin/env bash
# The plug-in in Ardour 7's own window, under a private Xvfb, driven with
# xdotool as a user would: a session with the decoder on a track, the dummy
# audio backend, the mixer, the generic editor. One wheel step on the layout
# and on the spatial-equalisation slider must move each by half its range
# (three positions), one on the low-frequency pattern only a little; then
# the plug-in's own editor opens in Ardour's window. Screenshots of both go
# to OUT_DIR (default: the current folder).
#
# It clicks at the screen positions of Ardour 7.3's default layout on a
# 1600 x 1000 screen, which no other version promises: the suite skips it
# unless KIV_ARDOUR_GUI=1. By hand:
#   KIV_ARDOUR_GUI=1 tests/ardour_gui_check.sh build/source/KivAmbiDec2o.so docs
set -euo pipefail
if [ "${KIV_ARDOUR_GUI:-}" != 1 ]; then
  echo "skipped: drives Ardour's GUI by screen positions; run by hand with KIV_ARDOUR_GUI=1"
  exit 77
fi
plugin=$(readlink -f "$1")
mkdir -p "${2:-.}"
out=$(readlink -f "${2:-.}")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/ardour_env.sh"
ardour_tools_present || exit 77
for tool in ardour xdotool xwd Xvfb python3; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit 77; }
done

work=$(mktemp -d)
xvfb=0 host=0
cleanup() {
  [ "$host" = 0 ] || kill "$host" 2>/dev/null || true
  [ "$xvfb" = 0 ] || kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
ardour_prepare "$plugin" "$work"
cat > "$work/insert.lua" <<EOF
AudioEngine:set_backend("None (Dummy)", "", "")
local s = load_session("$work/session", "check")
local track = s:new_audio_track(5, 8, nil, 1, "Decoder", ARDOUR.PresentationInfo.max_order,
                                ARDOUR.TrackMode.Normal, true):front()
track:add_processor_by_index(ARDOUR.LuaAPI.new_plugin(s, "2nd Order Decoder for Zorvex",
                                                      ARDOUR.PluginType.LXVST, ""), 0, nil, true)
s:save_state("", false, false, false, false, false)
EOF
ardour7-lua "$work/insert.lua" >/dev/null 2>&1
ardour_gui_prepare "$work"

shot() { xwd -root -silent > "$work/screen.xwd"; }

ardour -n -a "$work/session/check.ardour" >"$work/ardour.log" 2>&1 </dev/null &
host=$!
ardour_start_dummy
ardour_click 1326 73 1 3             # the mixer
ardour_click 355 207 3               # the plug-in in the strip: its menu
ardour_click 454 252 1 3             # Edit with generic controls...
ardour_wait_for 'Decoder: 2nd Order' 10
eval "$(xdotool search --name 'Decoder: 2nd Order' getwindowgeometry --shell | grep -E '^(X|Y)=')"

# One wheel step up on the layout, the spatial equalisation and the LF pattern.
for row in 154 212 97; do
  xdotool mousemove $((X + 290)) $((Y + row)) click 4
  sleep 0.5
done
sleep 1
shot
fill() { python3 "$here/x11_shots.py" fill "$work/screen.xwd" $((X + 213)) $((Y + $1 + 6)) 200; }
layout=$(fill 154) eq=$(fill 212) lf=$(fill 97)
python3 "$here/x11_shots.py" png "$work/screen.xwd" "$out/ardour-generic-editor.png" $((X - 10)) $((Y - 8)) 510 315
echo "after one wheel step: layout bar $layout, spatial EQ bar $eq, LF pattern bar $lf (0.5 before)"
python3 - "$layout" "$eq" "$lf" <<'EOF'
import sys
layout, eq, lf = map(float, sys.argv[1:])
ok = abs(layout - 0.5) < 0.05 and abs(eq - 0.5) < 0.05 and 0.5 < lf < 0.6
print("three-step controls for the choices, a fine step for the pattern" if ok else "FAIL: not stepped as asked")
sys.exit(0 if ok else 1)
EOF

# The plug-in's own editor, in Ardour's window.
wid=$(xdotool search --name 'Decoder: 2nd Order' | head -n 1)
xdotool windowmove "$wid" 900 500
sleep 1
xdotool mousemove 355 207 click --repeat 2 --delay 80 1
sleep 3
shot
python3 "$here/x11_shots.py" png "$work/screen.xwd" "$out/ardour-plugin-editor.png" 890 495 570 300
echo "screenshots: $out/ardour-generic-editor.png, $out/ardour-plugin-editor.png"
