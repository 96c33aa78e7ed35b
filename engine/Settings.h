#pragma once

// One complete set of parameter values, in the parameters' own units.
// Plain data: copied by value between the parameters, the engine, presets and A/B slots.
// Deliberately free of JUCE so that the DSP library can use it on its own.

namespace tl
{

struct Settings
{
    float in_gain = 0.0f;
    bool in_autolevel = false;
    float in_hpf_freq = 80.0f;
    int in_hpf_slope = 0;
    bool in_phase = false;
    bool in_mono = false;

    bool dyn_on = true;
    int dyn_char = 1;
    float dyn_macro = 40.0f;
    float dyn_color = 100.0f;
    float dyn_gate_thr = -80.0f;
    float dyn_gate_range = 12.0f;
    float dyn_deess = 30.0f;
    float dyn_deess_freq = 6500.0f;
    bool dyn_deess_auto = true;
    float dyn_trim = 0.0f;

    bool tone_on = true;
    int tone_char = 0;
    float tone_macro = 50.0f;
    float tone_low = 0.0f;
    float tone_mid = 0.0f;
    float tone_pres = 0.0f;
    float tone_air = 0.0f;
    float tone_mid_freq = 1000.0f; // after tone_air here, unlike the parameter order
    float tone_warmth = 0.0f;
    float tone_lcut = 20.0f;
    float tone_hcut = 20000.0f;
    float tone_trim = 0.0f;

    bool spc_on = true;
    int spc_char = 1;
    float spc_macro = 25.0f;
    float spc_rvb_mix = 20.0f;
    float spc_rvb_time = 1.8f;
    float spc_rvb_pre = 20.0f;
    float spc_rvb_duck = 30.0f;
    float spc_dly_mix = 10.0f;
    bool spc_dly_sync = true;
    int spc_dly_rate = 6;
    float spc_dly_ms = 375.0f;
    float spc_dly_fb = 30.0f;
    bool spc_dly_pp = false;
    float spc_dly_duck = 20.0f;
    float spc_tone = 0.0f;
    float spc_width = 100.0f;
    float spc_trim = 0.0f;

    bool fin_on = true;
    int fin_char = 0;
    float fin_macro = 30.0f;
    float fin_double = 0.0f;
    float fin_excite = 15.0f;
    float fin_width = 100.0f;
    bool fin_lim_on = true;
    float fin_lim_ceil = -1.0f;
    float fin_trim = 0.0f;

    float out_mix = 100.0f;
    float out_gain = 0.0f;
    bool out_match = false;
    bool bypass = false;

    Settings() = default;
};

} // namespace tl
