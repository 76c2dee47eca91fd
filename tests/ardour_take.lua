-- Shared by the scripts that bounce through a plug-in in a headless Ardour
-- session (loaded with dofile beside them):
--   kiv_record(track)    a second recorded on the track from the back end's
--                        inputs (the dummy back end's noise)
--   kiv_take(track)      the track's first region, its channels printed as
--                        "kiv-in PATH", its fades off
--   kiv_bounce(track, take, proc, name)  the take bounced through proc, each
--                        bounced channel printed as "kiv-out NAME PATH"
function kiv_record(track)
  track:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
  Session:maybe_enable_record(false)
  Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
  ARDOUR.LuaAPI.usleep(1200000)
  Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
  for _ = 1, 100 do
    if not Session:transport_rolling() then break end
    ARDOUR.LuaAPI.usleep(20000)
  end
  ARDOUR.LuaAPI.usleep(500000) -- the butler writes the last of the take
end

function kiv_take(track)
  local take
  for r in track:playlist():region_list():iter() do take = r:to_audioregion() break end
  assert(take, "nothing recorded")
  -- The plug-in gets the recorded samples themselves.
  take:set_fade_in_active(false)
  take:set_fade_out_active(false)
  for c = 0, take:n_channels() - 1 do print("kiv-in " .. take:source(c):to_filesource():path()) end
  return take
end

function kiv_bounce(track, take, proc, name)
  local from = take:position():samples()
  local to = (take:position() + take:length()):samples()
  local out = track:bounce_range(from, to, ARDOUR.InterThreadInfo(), proc, true, name, false)
  assert(not out:isnil(), "no bounce " .. name)
  for c = 0, out:to_audioregion():n_channels() - 1 do
    print("kiv-out " .. name .. " " .. out:source(c):to_filesource():path())
  end
end
