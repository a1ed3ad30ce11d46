-- Builds and exports a session for the formats' Ardour test, in two runs (ZQR_ARDOUR_PHASE):
-- "material" creates the session and its material and saves it; "export" loads it, adds the
-- plug-ins and exports. Ardour 7.3 corrupts its heap after a bounce, so the exports run in a
-- process that never bounced. Settings come from the Lua file named by ZQR_ARDOUR_CONFIG
-- (written by the test): cfg = { ... }.
dofile (os.getenv ("ZQR_ARDOUR_CONFIG"))
local phase = os.getenv ("ZQR_ARDOUR_PHASE")

local function log (...) print ("ZQR:", ...); io.stdout:flush () end
local function mark (name)
	local f = io.open (cfg.dir .. "/" .. name, "w")
	f:write ("ok\n")
	f:close ()
end
local function fail (msg)
	local f = io.open (cfg.dir .. "/failed", "w")
	f:write (msg, "\n")
	f:close ()
	error (msg)
end

AudioEngine:set_backend ("None (Dummy)", "", "")
AudioEngine:set_buffer_size (cfg.block)
AudioEngine:set_sample_rate (48000)
AudioEngine:start (false)

-- Loads raw interleaved float32 stereo material into a player's shared memory.
local function load_material (player, path)
	local f = io.open (path, "rb")
	if not f then fail ("cannot read " .. path) end
	local bytes = f:read ("a")
	f:close ()
	local frames = #bytes // 8
	local shm = player:to_insert ():plugin (0):to_luaproc ():shmem ()
	shm:allocate (2 + 2 * frames + 1024)
	shm:clear ()
	shm:to_int (0):array ()[1] = frames
	local d = shm:to_float (2):array ()
	local chunk = 1024
	local fmt = "<" .. string.rep ("f", chunk)
	local n, pos = 0, 1
	while n + chunk <= 2 * frames do
		local v = table.pack (string.unpack (fmt, bytes, pos))
		for i = 1, chunk do d[n + i] = v[i] end
		n = n + chunk
		pos = v[chunk + 1]
	end
	while n < 2 * frames do
		local x
		x, pos = string.unpack ("<f", bytes, pos)
		n = n + 1
		d[n] = x
	end
	return frames
end

-- Four stereo tracks: material on the first three (bounced from our player into regions the
-- tracks play from disk), the fourth empty for the Sum.
local function make_material ()
	local s = create_session (cfg.dir .. "/session", "zqr", 48000)
	if not s then fail ("create_session") end
	log ("session rate", s:nominal_sample_rate ())
	local tracks = {}
	local tl = s:new_audio_track (2, 2, nil, 4, "T", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
	for t in tl:iter () do tracks[#tracks + 1] = t end
	if #tracks ~= 4 then fail ("tracks: " .. #tracks) end

	local sources = io.open (cfg.dir .. "/sources.txt", "w")
	local players = {}   -- kept until the end: none is destroyed while the engine runs
	for k = 1, 3 do
		local t = tracks[k]
		local player = ARDOUR.LuaAPI.new_luaproc (s, "ZQR Test Player")
		if player:isnil () then fail ("no player") end
		-- Filled before the player joins the track: its memory must not change under the
		-- process thread.
		players[k] = player
		local frames = load_material (player, cfg.material[k])
		collectgarbage ()
		t:add_processor_by_index (player, 0, nil, true)
		local region = t:bounce_range (0, frames, ARDOUR.InterThreadInfo (), player, true, "stem" .. k)
		if region:isnil () then fail ("bounce " .. k) end
		t:remove_processor (player, nil, true)
		t:playlist ():add_region (region, Temporal.timepos_t (0), 1, false, 0, 0, false)
		for c = 0, 1 do
			sources:write (k, " ", c, " ", region:source (c):to_filesource ():path (), "\n")
		end
	end
	sources:close ()
	s:save_state ("", false, false, false, false, false)
	mark ("material-done")
	log ("material done")
end

-- Sum settings, through whichever control the format gives the host: VST3 parameters by
-- name; LV2 parameters are properties, named "property-<plug-in URI>:<parameter ID>".
local function set_param (proc, id, name, value)
	local a = proc:to_automatable ()
	for p in a:all_automatable_params ():iter () do
		local ac = a:automation_control (p, false)
		if not ac:isnil () and (ac:name () == name or ac:name ():sub (-(#id + 1)) == ":" .. id) then
			ac:set_value (value, PBD.GroupControlDisposition.NoGroup)
			log ("set", name, value, "->", ac:get_value ())
			return
		end
	end
	fail ("no control for " .. name)
end

local function export_session ()
	local s = load_session (cfg.dir .. "/session", "zqr")
	if not s then fail ("load_session") end
	local tracks = {}
	for r in s:get_tracks ():iter () do tracks[#tracks + 1] = r:to_track () end
	if #tracks ~= 4 then fail ("tracks: " .. #tracks) end
	-- Made together as "T", "T 1", ... (or "T 1", "T 2", ...): by name is their order.
	table.sort (tracks, function (a, b) return a:name () < b:name () end)

	-- The plug-ins: a Send on each material track, the Sum on the fourth.
	local function plugin (id)
		local p = ARDOUR.LuaAPI.new_plugin (s, id, cfg.plugin_type, "")
		if p:isnil () then fail ("plug-in not found: " .. id) end
		return p
	end
	local sends = {}
	for k = 1, 3 do
		sends[k] = plugin (cfg.send_id)
		if not tracks[k]:add_processor_by_index (sends[k], 0, nil, true) then fail ("add Send " .. k) end
	end
	local sum = plugin (cfg.sum_id)
	if not tracks[4]:add_processor_by_index (sum, 0, nil, true) then fail ("add Sum") end
	for _, p in ipairs (cfg.sum_params) do set_param (sum, p[1], p[2], p[3]) end

	for k = 1, 4 do
		log ("track", k, tracks[k]:name (), "latency", tracks[k]:signal_latency (), "playback latency", tracks[k]:playback_latency (false))
	end
	local latency = io.open (cfg.dir .. "/send-latency.txt", "w")
	latency:write (tracks[1]:signal_latency (), "\n")
	latency:close ()

	local function solo_only (k)
		for i = 1, 4 do
			s:set_control (tracks[i]:solo_control (), i == k and 1 or 0, PBD.GroupControlDisposition.NoGroup)
		end
	end
	local function set_plugins_active (on)
		for _, p in ipairs (sends) do if on then p:activate () else p:deactivate () end end
		if on then sum:activate () else sum:deactivate () end
	end


	-- A new exporter for each export (a reused one writes empty files after its first), all
	-- kept alive to the end. Ardour 7.3 crashes now and then while exporting (with its own
	-- plug-ins too), so the test runs this phase again; exports finished before are kept.
	local exporters = {}
	local function export (name)
		local finished = "exported-" .. name
		if io.open (cfg.dir .. "/" .. finished, "r") then log ("kept", name); return end
		os.remove (cfg.dir .. "/export/" .. name .. ".wav")
		local e = s:simple_export ()
		exporters[#exporters + 1] = e
		e:set_folder (cfg.dir .. "/export")
		e:set_name (name)
		e:set_range (0, cfg.length)
		if not e:set_preset (cfg.preset) then fail ("export preset") end
		if not e:run_export () then fail ("export " .. name) end
		mark (finished)
		log ("exported", name)
	end

	-- Processed with the plug-ins active since they were added, dry with them deactivated,
	-- and processed again after Ardour re-activated them.
	for k = 1, 3 do solo_only (k); export ("wet-added" .. k) end
	set_plugins_active (false)
	for k = 1, 3 do solo_only (k); export ("dry" .. k) end
	set_plugins_active (true)
	for k = 1, 3 do solo_only (k); export ("wet-reactivated" .. k) end

	-- The engine's buffer changes with the session open: the plug-ins follow it (LV2 through
	-- the options interface, VST3 by re-activation) and one track is exported again.
	AudioEngine:set_buffer_size (cfg.changed_block)
	for _ = 1, 100 do
		if tracks[1]:signal_latency () == 4 * cfg.changed_block then break end
		ARDOUR.LuaAPI.usleep (50000)
	end
	log ("block", cfg.changed_block, "latency", tracks[1]:signal_latency ())
	local changed = io.open (cfg.dir .. "/send-latency-changed.txt", "w")
	changed:write (tracks[1]:signal_latency (), "\n")
	changed:close ()
	solo_only (1); export ("wet-changed1")

	mark ("done")
	log ("done")
end

if phase == "material" then make_material () else export_session () end
close_session ()
