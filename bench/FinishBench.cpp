#include "engine/dsp/FinishModule.h"

#include "ChunkBench.h"

namespace
{
// Finish module alone on stereo noise in 256-sample chunks: "Tape" at full amount, doubler on.
void BM_FinishTapeWithDoubler (benchmark::State& state)
{
    tl::Settings s;
    s.fin_char = tl::finishTape;
    s.fin_macro = 100.0f;
    s.fin_double = 60.0f;

    tl::FinishModule module;
    module.prepare (tl::bench::chunkRate);
    module.update (s);

    tl::bench::runChunks (state, 0.5f, [&] (float* l, float* r, int n) { module.process (l, r, n); });
}
BENCHMARK (BM_FinishTapeWithDoubler)->Unit (benchmark::kMicrosecond);
} // namespace
