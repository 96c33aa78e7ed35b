#pragma once

#include "engine/Settings.h"

// Settings shared by the real-time safety test and the benchmarks.
namespace tl::test
{

// Every module and the limiter off: what remains is the input stage and the chain frame.
inline Settings modulesOff()
{
    Settings s;
    s.dyn_on = s.tone_on = s.spc_on = s.fin_on = false;
    s.fin_lim_on = false;
    return s;
}

// The heaviest chain: every module on with its costliest options.
inline Settings worstCaseSettings()
{
    Settings s;
    s.in_autolevel = true;
    s.in_hpf_slope = 1;
    s.dyn_char = 4;
    s.dyn_gate_thr = -40.0f;
    s.dyn_deess = 100.0f;
    s.dyn_color = 200.0f;
    s.tone_warmth = 60.0f;
    s.tone_lcut = 120.0f;
    s.tone_hcut = 9000.0f;
    s.spc_char = 4; // "Dream"
    s.spc_dly_mix = 60.0f;
    s.spc_dly_fb = 90.0f;
    s.spc_dly_pp = true;
    s.fin_char = 3; // "Tape"
    s.fin_double = 80.0f;
    s.fin_lim_on = true;
    s.out_match = true;
    return s;
}

} // namespace tl::test
