ardour {
    ["type"]    = "dsp",
    name        = "Olva Test Impulses",
    category    = "Utility",
    license     = "GPL-3.0-or-later",
    author      = "Olva Audio",
    description = [[Silence until armed; then an impulse on the left at frames 0 and 48000 and on the right 100 frames after each.]]
}

function dsp_ioconfig () return { { audio_in = 2, audio_out = 2 } } end
function dsp_params () return { { ["type"] = "input", name = "Arm", min = 0, max = 1, default = 0, toggled = true } } end

local frame = -1   -- frames since the source was armed

function dsp_run (ins, outs, n_samples)
    if frame < 0 and CtrlPorts:array ()[1] > 0.5 then frame = 0 end
    for channel = 1, 2 do
        local out = outs[channel]:array ()
        local offset = (channel - 1) * 100
        for i = 1, n_samples do
            local at = frame + i - 1
            out[i] = (frame >= 0 and (at == offset or at == 48000 + offset)) and 1.0 or 0.0
        end
    end
    if frame >= 0 then frame = frame + n_samples end
end
