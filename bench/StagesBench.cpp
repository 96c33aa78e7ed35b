/*
 * Times the input stage, the true-peak limiter and the loudness meter, each alone on the noise of
 * runChunks. Every stage is prepared before the timed loop, so the figures cover process and the
 * chunk copying only. The limiter runs a second time with the wide loops switched off, for
 * comparison.
 */
#include "engine/dsp/InputStage.h"
#include "engine/dsp/LoudnessMeter.h"
#include "engine/dsp/TruePeakLimiter.h"
#include "engine/dsp/WideLoops.h"

#include "ChunkBench.h"

namespace
{
using tl::bench::runChunks;
constexpr double stagesFs = tl::bench::chunkRate;

void BM_InputStageAutoLevel24dB (benchmark::State& state)
{
    tl::Settings s;
    s.in_autolevel = true;
    s.in_hpf_slope = 1; // 24 dB/oct: four sections per channel pair
    s.in_hpf_freq = 120.0f;
    s.in_gain = 3.0f;
    tl::InputStage stage;
    stage.prepare (stagesFs);
    stage.update (s);
    runChunks (state, 0.3f, [&] (float* l, float* r, int n) { stage.process (l, r, n); });
}
BENCHMARK (BM_InputStageAutoLevel24dB)->Unit (benchmark::kMicrosecond);

// Noise at up to +12 dBFS into a -1 dB ceiling: the limiter reduces nearly all the time.
void runLimiterHeavyReduction (benchmark::State& state)
{
    tl::TruePeakLimiter limiter;
    limiter.prepare (stagesFs);
    // 10^(-1/20) is 0.891, and noise peaks of 4.0 lie about 13 dB above it.
    const float ceiling = 0.891f;
    runChunks (state, 4.0f, [&] (float* l, float* r, int n) { limiter.process (l, r, n, ceiling); });
    // Read once after the last chunk, so it is the limiter's closing value and not an average over
    // the run.
    state.counters["reduction_db"] = limiter.gainReductionDb;
}

void BM_LimiterHeavyReduction (benchmark::State& state)
{
    runLimiterHeavyReduction (state);
}
BENCHMARK (BM_LimiterHeavyReduction)->Unit (benchmark::kMicrosecond);

void BM_LimiterHeavyReductionBaseline (benchmark::State& state)
{
    tl::wide::setEnabled (false);
    runLimiterHeavyReduction (state);
    // The switch outlives this benchmark, so it is turned on again for those that follow.
    tl::wide::setEnabled (true);
}
BENCHMARK (BM_LimiterHeavyReductionBaseline)->Unit (benchmark::kMicrosecond);

void BM_LoudnessMeter (benchmark::State& state)
{
    tl::LoudnessMeter meter;
    meter.prepare (stagesFs);
    runChunks (state, 0.5f, [&] (float* l, float* r, int n) { meter.process (l, r, n); });
}
BENCHMARK (BM_LoudnessMeter)->Unit (benchmark::kMicrosecond);

} // namespace
