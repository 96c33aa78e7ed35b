/*
 * Times SpaceModule alone on the looping noise of runChunks, with its reverb and delay settings
 * raised together.
 */
#include "engine/dsp/SpaceModule.h"

#include "ChunkBench.h"

#include <memory>

namespace
{
// "Dream" with the delay and its feedback busy, in the chain's 256-sample chunks.
void BM_SpaceDreamDelayFeedback (benchmark::State& state)
{
    tl::Settings s;
    s.spc_on = true;
    s.spc_char = 4; // Dream
    s.spc_macro = 60.0f;
    s.spc_rvb_mix = 35.0f;
    s.spc_rvb_time = 3.0f;
    s.spc_rvb_pre = 30.0f;
    s.spc_rvb_duck = 40.0f;
    s.spc_dly_mix = 40.0f;
    s.spc_dly_fb = 70.0f;
    s.spc_dly_pp = true;
    s.spc_dly_duck = 30.0f;
    s.spc_tone = 25.0f;
    s.spc_width = 120.0f;

    auto space = std::make_unique<tl::SpaceModule>();
    space->prepare (tl::bench::chunkRate);
    // The tempo is a member of the module, not of Settings, so it is set separately, ahead of the
    // first update.
    space->tempoBpm = 96.0;
    space->update (s);

    tl::bench::runChunks (state, 0.5f, [&] (float* l, float* r, int n) {
        // Repeated for every chunk although s stays the same, so the measured time includes the
        // cost of update.
        space->update (s);
        space->process (l, r, n);
    });
}
BENCHMARK (BM_SpaceDreamDelayFeedback)->Unit (benchmark::kMicrosecond);

} // namespace
