-- A headless Ardour session (ardour7-lua, the None (Dummy) back end) around
-- the LV2 edition: a five-channel track with the plug-in loaded by URI,
-- a second of noise recorded from the back end's inputs, then the recording
-- bounced through the plug-in, once as it starts and once after each preset
-- named on the command line. Prints the files: "kiv-in PATH" for the
-- recording's channels, "kiv-out NAME PATH" for each bounce's.
--   ardour7-lua ardour_bounce.lua SESSION_DIR PLUGIN_URI [PRESET_LABEL...]
local dir, uri = arg[1], arg[2]
dofile(debug.getinfo(1, "S").source:match("^@(.*/)") .. "ardour_take.lua")
local presets = {}
for i = 3, #arg do presets[#presets + 1] = arg[i] end

local backend = AudioEngine:set_backend("None (Dummy)", "", "")
assert(backend and not backend:isnil(), "no dummy back end")
backend:set_device_name("Uniform White Noise")
assert(create_session(dir, "kiv", 48000), "no session")

local tracks = Session:new_audio_track(5, 8, nil, 1, "Decoder", ARDOUR.PresentationInfo.max_order,
                                       ARDOUR.TrackMode.Normal, true)
local track = tracks:front()
track:set_strict_io(false)
local proc = ARDOUR.LuaAPI.new_plugin(Session, uri, ARDOUR.PluginType.LV2, "")
assert(not proc:isnil(), "Ardour did not load " .. uri)
assert(track:add_processor_by_index(proc, 0, nil, true) == 0, "the plug-in did not go on the track")
assert(track:n_outputs():n_audio() == 8, "the track does not have the plug-in's eight outputs")
local plugin = proc:to_insert():plugin(0)

kiv_record(track)
local take = kiv_take(track)

local function bounce(name) kiv_bounce(track, take, proc, name) end

bounce("defaults")
for i, label in ipairs(presets) do
  local preset = plugin:preset_by_label(label)
  assert(preset, "Ardour lists no preset " .. label)
  assert(plugin:load_preset(preset), "Ardour did not load the preset " .. label)
  bounce("preset" .. i)
end
Session:save_state("", false, false, false, false, false)
close_session()
