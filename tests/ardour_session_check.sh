#!/usr/bin/env bash
# The plug-in in a session of the Debian digital audio workstation (ardour),
# run headless through its Lua interpreter on the dummy audio backend: the
# host's view of every parameter (the two choices stepped, the rest
# continuous, all in 0..1), then each of the three programs chosen as a
# preset, read back through the host and saved in the session.
#
# Exits 77 (skipped) where the workstation is not installed.
set -euo pipefail
plugin=$(readlink -f "$1")
source "$(dirname "$0")/ardour_env.sh"
ardour_tools_present || exit 77
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ardour_prepare "$plugin" "$work"

cat > "$work/check.lua" <<EOF
AudioEngine:set_backend("None (Dummy)", "", "")
local s = load_session("$work/session", "check")
local failures = 0
local function check(ok, what)
  if not ok then print("FAIL: " .. what); failures = failures + 1 end
end
local ran, err = pcall(function()
  local track = s:new_audio_track(5, 8, nil, 1, "Decoder", ARDOUR.PresentationInfo.max_order,
                                  ARDOUR.TrackMode.Normal, true):front()
  local proc = ARDOUR.LuaAPI.new_plugin(s, "2nd Order Decoder for Zorvex", ARDOUR.PluginType.LXVST, "")
  assert(not proc:isnil(), "the host does not find the plug-in")
  track:add_processor_by_index(proc, 0, nil, true)
  local plug = proc:to_insert():plugin(0)

  for i = 0, 6 do
    local _, r = plug:get_parameter_descriptor(i, ARDOUR.ParameterDescriptor())
    local d = r[2]
    print(string.format("parameter %d %-32s range %g..%g  step %.4f  steps %d  switch %s", i,
                        '"' .. d.label .. '"', d.lower, d.upper, d.step, d.rangesteps, tostring(d.toggled)))
    check(d.lower == 0 and d.upper == 1 and not d.toggled, "parameter " .. i .. " stays a value in 0..1")
    if i == 3 or i == 6 then
      check(d.step == 0.5 and d.rangesteps == 3, "parameter " .. i .. " has three steps")
    else
      check(d.rangesteps == 0, "parameter " .. i .. " is continuous")
    end
  end

  local function value(i) return (ARDOUR.LuaAPI.get_processor_param(proc, i, true)) end
  ARDOUR.LuaAPI.set_processor_param(proc, 0, 0.8)  -- an edit that program 0 keeps
  local programs = {{"2o Hex w/ Centre Front", 0.0, 0.8}, {"2o Hex w/o Centre Front", 0.5, 0.5},
                    {"2o ITU (HFopt)", 1.0, 0.5}}
  for _, p in ipairs(programs) do
    local preset = plug:preset_by_label(p[1])
    check(preset ~= nil, "preset " .. p[1])
    check(plug:load_preset(preset), "loads " .. p[1])
    ARDOUR.LuaAPI.usleep(200000)
    print(string.format("preset %-24s layout %.2f  LF pattern %.2f", '"' .. p[1] .. '"', value(3), value(0)))
    check(math.abs(value(3) - p[2]) < 1e-6, p[1] .. ": the layout reads back")
    check(math.abs(value(0) - p[3]) < 1e-6, p[1] .. ": the LF pattern reads back")
  end
  s:save_state("", false, false, false, false, false)
end)
check(ran, tostring(err))
print(failures == 0 and "ALL PASSED" or (failures .. " FAILED"))
EOF

out=$(ardour7-lua "$work/check.lua" 2>&1 || true)
echo "$out" | grep -E '^(parameter|preset|FAIL|ALL PASSED|[0-9]+ FAILED)'
echo "$out" | grep -q '^ALL PASSED' || exit 1

# What the session keeps: the plug-in's values, which are the last program's,
# and the host's own controls beside them.
saved="$work/session/check.ardour"
grep -q '<parameters param-0="0.5"[^>]*param-3="1"' "$saved" \
  || { echo "the session does not hold the last program's values"; grep -o '<parameters [^>]*>' "$saved"; exit 1; }
echo "saved parameters: $(grep -o '<parameters [^>]*>' "$saved" | head -n 1)"
echo "the host's own controls as it saved them (Ardour 7 does not read them again on the update request):"
grep -o '<Controllable name="[^"]*" id="[0-9]*" flags="[^"]*" value="[^"]*" parameter="[0-9]"' "$saved" \
  | sed 's/ id="[0-9]*" flags="[^"]*"//; s/^/  /'
