-- Reopens the session in $SESSION_DIR, puts the test's impulse source before Olva and bounces
-- two seconds of the track through Olva; prints the bounced files, one a channel.
AudioEngine:set_backend ("None (Dummy)", "", "")
AudioEngine:set_sample_rate (48000)
assert (AudioEngine:start (false) == 0, "the engine did not start")
assert (load_session (os.getenv ("SESSION_DIR"), "olva"), "the session did not load")

local track = Session:get_tracks ():table ()[1]:to_track ()
local impulses = ARDOUR.LuaAPI.new_luaproc (Session, "Olva Test Impulses")
assert (not impulses:isnil (), "no impulse source")
track:add_processor_by_index (impulses, 0, nil, true)
ARDOUR.LuaAPI.usleep (tonumber (os.getenv ("WAIT_US") or "0"))
ARDOUR.LuaAPI.set_processor_param (impulses, 0, 1)
local region = track:bounce_range (0, 96000, ARDOUR.InterThreadInfo (), track:main_outs (), false, "bounce", false)
assert (not region:isnil (), "the bounce made no region")
for channel = 0, region:to_audioregion ():n_channels () - 1 do
    print ("bounced " .. region:source (channel):to_filesource ():path ())
end
close_session ()
