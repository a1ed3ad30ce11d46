ardour {
	["type"]    = "dsp",
	name        = "ZQR Test Player",
	category    = "Utility",
	license     = "MIT",
	author      = "ZQR tests",
	description = [[Plays stereo material the session script put into shared memory: int 0 holds the frame count, floats from 2 on the interleaved samples.]]
}

function dsp_ioconfig ()
	return { { audio_in = 0, audio_out = 2 } }
end

function dsp_init (rate)
	played = 0
end

function dsp_run (ins, outs, n_samples)
	local shm = self:shmem ()
	local frames = shm:to_int (0):array ()[1]
	local data = shm:to_float (2):array ()
	local left, right = outs[1]:array (), outs[2]:array ()
	for s = 1, n_samples do
		local f = played + s - 1
		if f < frames then
			left[s] = data[1 + 2 * f]
			right[s] = data[2 + 2 * f]
		else
			left[s] = 0
			right[s] = 0
		end
	end
	played = played + n_samples
end
