-- A session for the Ardour checks, made headlessly by ardour7-lua on the dummy backend: track "src"
-- (loop_session.py puts the drum loop on it) plays into "t", which carries the plug-in and listens to
-- its input; "rec-in" records what "src" plays, "rec-out" what "t" puts out, both record-enabled.
--   HV_SESSION=DIR/hv HV_OUT=FILE ardour7-lua make_session.lua     (FILE ends with "made")
local out = io.open(os.getenv("HV_OUT"), "w")
AudioEngine:set_backend("None (Dummy)", "", "")
AudioEngine:start()
local session = create_session(os.getenv("HV_SESSION"), "hv", 48000)
local function track(name)
  return session:new_audio_track(2, 2, nil, 1, name, ARDOUR.PresentationInfo.max_order,
                                 ARDOUR.TrackMode.Normal, true):front()
end
local src, t, recin, recout = track("src"), track("t"), track("rec-in"), track("rec-out")
local plugin = ARDOUR.LuaAPI.new_plugin(session, "Hollowvane 1.2 DEMO", ARDOUR.PluginType.VST3, "")
if plugin:isnil() then out:write("no plugin\n") out:close() return end
t:add_processor_by_index(plugin, 0, nil, true)
src:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorDisk, PBD.GroupControlDisposition.NoGroup)
t:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
for _, r in ipairs({src, t, recin, recout}) do r:input():disconnect_all(nil) end
for _, r in ipairs({src, recin, recout}) do r:output():disconnect_all(nil) end
for c = 0, 1 do
  src:output():audio(c):connect(t:input():audio(c):name())
  src:output():audio(c):connect(recin:input():audio(c):name())
  t:output():audio(c):connect(recout:input():audio(c):name())
end
for _, r in ipairs({recin, recout}) do
  r:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
end
-- Record-enabling takes effect in the process thread.
ARDOUR.LuaAPI.wait_for_process_callback(2, 5000)
session:save_state("", false, false, false, false, false)
close_session()
out:write("made\n")
out:close()
