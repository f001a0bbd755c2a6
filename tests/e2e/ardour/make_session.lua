-- A new Ardour session in $SESSION_DIR with a stereo track and Olva's LV2 plug-in on it, its
-- parameters set through the controls Ardour makes for LV2 parameters, saved and closed.
-- $OLVA_SETTINGS: "id=value id=value ...", plain values; $OLVA_LV2_URI: the plug-in's URI.
AudioEngine:set_backend ("None (Dummy)", "", "")
AudioEngine:set_sample_rate (48000)
assert (AudioEngine:start (false) == 0, "the engine did not start")
assert (create_session (os.getenv ("SESSION_DIR"), "olva", 48000), "no session")

local track = Session:new_audio_track (2, 2, nil, 1, "Olva", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
local uri = os.getenv ("OLVA_LV2_URI")
local olva = ARDOUR.LuaAPI.new_plugin (Session, uri, ARDOUR.PluginType.LV2, "")
assert (not olva:isnil (), "Ardour did not make Olva's LV2 plug-in")
track:add_processor_by_index (olva, 0, nil, true)

local settings = {}
for id, value in string.gmatch (os.getenv ("OLVA_SETTINGS"), "(%w+)=(%S+)") do settings[id] = tonumber (value) end
local automatable = olva:to_insert ():to_automatable ()
local set = 0
for parameter in automatable:all_automatable_params ():iter () do
    local control = automatable:automation_control (parameter, false)
    local id = string.match (control:name (), "^property%-" .. uri:gsub ("%p", "%%%0") .. ":(%w+)$")
    if id and settings[id] then
        control:set_value (settings[id], PBD.GroupControlDisposition.NoGroup)
        set = set + 1
    end
end
assert (set > 0, "no property control of Olva's")
ARDOUR.LuaAPI.usleep (300000)   -- the values reach the plug-in in its next runs
Session:save_state ("", false, false, false, false, false)
close_session ()
print ("saved, " .. set .. " parameters set")
