-- Ardour's headless Lua session (ardour7-lua) on the JACK backend, as a musician uses it:
-- a MIDI track with Tessaron as its instrument, playing what arrives at the track's input.
--
--   ardour7-lua ArdourSession.lua create|open SESSION-FOLDER lv2|vst3 SIGNAL-FOLDER PROGRAM [CONTROL=VALUE ...]
--
-- create: a new session; the plug-in gets the factory program PROGRAM ("-" for none) and
--         then each CONTROL its VALUE (the control Ardour shows for a parameter: the LV2
--         property whose URI ends in ":ID", or the VST3 parameter of that name; VST3 values
--         are normalised). Saved when the test is done.
-- open:   the saved session, in a process of its own, nothing changed.
--
-- Prints "value CONTROL=VALUE" for each control named, as Ardour holds it, then writes
-- SIGNAL-FOLDER/ready and plays until SIGNAL-FOLDER/done appears.

local mode, folder, format, signals, program = arg[1], arg[2], arg[3], arg[4], arg[5]

assert (AudioEngine:set_backend ("JACK", "ardour", ""), "Ardour has no JACK backend")
local session = mode == "create" and create_session (folder, "tessaron", 48000) or load_session (folder, "tessaron")
assert (session, "no session")

local track, synth
if mode == "create" then
	local kind = format == "vst3" and ARDOUR.PluginType.VST3 or ARDOUR.PluginType.LV2
	synth = ARDOUR.LuaAPI.new_plugin (Session, "Tessaron", kind, "")
	assert (not synth:isnil (), "Ardour does not find Tessaron as " .. format)
	local midi, audio = ARDOUR.DataType ("midi"), ARDOUR.DataType ("audio")
	track = Session:new_midi_track (ARDOUR.ChanCount (midi, 1), ARDOUR.ChanCount (audio, 2), true, ARDOUR.PluginInfo (),
	                                nil, nil, 1, "Tessaron", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
	assert (track:add_processor_by_index (synth, 0, nil, true) == 0, "the track does not take Tessaron")
else
	track = Session:route_by_name ("Tessaron"):to_track ()
	synth = track:nth_plugin (0)
	assert (not synth:isnil (), "the reopened track has no plug-in")
end
track:monitoring_control ():set_value (ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)

if mode == "create" and program ~= "-" then
	local plugin = synth:to_insert ():plugin (0)
	local preset = plugin:preset_by_label (program)
	assert (preset, "no program " .. program)
	assert (plugin:load_preset (preset), "program " .. program .. " not loaded")
	-- Ardour hands a VST3 program change to the plug-in in its next cycles: edits follow later,
	-- as a musician's would.
	sleep (0.5)
end

local function control (name)
	local automatable = synth:to_automatable ()
	for parameter in automatable:all_automatable_params ():iter () do
		local c = automatable:automation_control (parameter, false)
		if c:name () == name or c:name ():sub (-#name - 1) == ":" .. name then
			return c
		end
	end
	error ("no control " .. name)
end

local edits = {}
for i = 6, #arg do
	local name, value = arg[i]:match ("^(.-)=(.*)$")
	edits[#edits + 1] = name
	if mode == "create" then
		control (name):set_value (tonumber (value), PBD.GroupControlDisposition.NoGroup)
	end
end
sleep (0.2)
for _, name in ipairs (edits) do
	print (string.format ("value %s=%.6f", name, control (name):get_value ()))
end
io.stdout:flush ()

io.open (signals .. "/ready", "w"):close ()
while not io.open (signals .. "/done") do
	sleep (0.05)
end

if mode == "create" then
	assert (Session:save_state ("", false, false, false, false, false) == 0, "session not saved")
end
close_session ()
