-- The rig edition in a headless Ardour session (ardour7-lua, the None (Dummy)
-- back end), in two runs of the interpreter:
--   ardour7-lua ardour_rig_bounce.lua SESSION_DIR PLUGIN_URI new PRESET_LABEL
--     a 16-channel track with the plug-in loaded by URI, a second of noise
--     recorded from the back end's inputs, the preset (a decoder) loaded,
--     the recording bounced through the plug-in, the session saved;
--   ardour7-lua ardour_rig_bounce.lua SESSION_DIR PLUGIN_URI reopen PRESET_LABEL
--     the saved session opened again and the recording bounced once more.
-- Prints "kiv-in PATH" for the recording's channels, "kiv-out NAME PATH" for
-- each bounced channel, "kiv-latency N" for the latency Ardour reads from the
-- plug-in and "kiv-preset listed|unlisted" for whether Ardour offers the preset.
local dir, uri, mode, label = arg[1], arg[2], arg[3], arg[4]
local inputs, outputs = 16, 64
local decoder_param = 6 -- the "decoder" control: an installed decoder by its number
dofile(debug.getinfo(1, "S").source:match("^@(.*/)") .. "ardour_take.lua")

local backend = AudioEngine:set_backend("None (Dummy)", "", "")
assert(backend and not backend:isnil(), "no dummy back end")
backend:set_device_name("Uniform White Noise")

local track, proc
if mode == "new" then
  assert(create_session(dir, "kiv", 48000), "no session")
  track = Session:new_audio_track(inputs, outputs, nil, 1, "Decoder", ARDOUR.PresentationInfo.max_order,
                                  ARDOUR.TrackMode.Normal, true):front()
  track:set_strict_io(false)
  proc = ARDOUR.LuaAPI.new_plugin(Session, uri, ARDOUR.PluginType.LV2, "")
  assert(not proc:isnil(), "Ardour did not load " .. uri)
  assert(track:add_processor_by_index(proc, 0, nil, true) == 0, "the plug-in did not go on the track")

  kiv_record(track)
  track:rec_enable_control():set_value(0, PBD.GroupControlDisposition.NoGroup)

  local program = label:match("^decoder=(%d+)$")
  if program then
    assert(ARDOUR.LuaAPI.set_processor_param(proc, decoder_param, tonumber(program)), "no " .. label)
  else
    local plugin = proc:to_insert():plugin(0)
    local preset = plugin:preset_by_label(label)
    assert(preset, "Ardour lists no preset " .. label)
    assert(plugin:load_preset(preset), "Ardour did not load the preset " .. label)
    print("kiv-preset listed")
  end
else
  assert(load_session(dir, "kiv"), "Ardour did not open the session again")
  track = Session:route_by_name("Decoder"):to_track()
  assert(not track:isnil(), "the session has no track Decoder")
  proc = track:nth_plugin(0)
  assert(not proc:isnil(), "the track has lost its plug-in")
  local listed = proc:to_insert():plugin(0):preset_by_label(label)
  print("kiv-preset " .. (listed and "listed" or "unlisted"))
end
assert(track:n_outputs():n_audio() == outputs, "the track does not have the plug-in's outputs")
-- Silence in while stopped (the disk's, not the back end's noise), until the
-- new decoder's fade-in is over: the bounce does not reset the plug-in, so
-- it starts from what the plug-in played last.
track:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorDisk, PBD.GroupControlDisposition.NoGroup)
ARDOUR.LuaAPI.usleep(1000000)
print("kiv-latency " .. proc:signal_latency())

local take = kiv_take(track)
kiv_bounce(track, take, proc, mode == "new" and "first" or "reopened")
Session:save_state("", false, false, false, false, false)
close_session()
