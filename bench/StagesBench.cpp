#include "engine/dsp/InputStage.h"
#include "engine/dsp/LoudnessMeter.h"
#include "engine/dsp/TruePeakLimiter.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{
constexpr double stagesFs = 48000.0;
constexpr int stagesChunk = 256;
constexpr int stagesLength = stagesChunk * 64;

std::vector<float> stagesNoise (unsigned seed, float amplitude)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    std::vector<float> v ((size_t) stagesLength);
    for (auto& x : v)
        x = dist (rng);
    return v;
}

// Processes 256-sample chunks of stereo noise copied from a longer loop; reports seconds of
// audio per second of CPU as realtime_x.
template <typename Process>
void runChunks (benchmark::State& state, float amplitude, Process&& process)
{
    const auto left = stagesNoise (1, amplitude), right = stagesNoise (2, amplitude);
    float l[stagesChunk], r[stagesChunk];
    int position = 0;
    int64_t samples = 0;
    for (auto _ : state)
    {
        std::copy (left.begin() + position, left.begin() + position + stagesChunk, l);
        std::copy (right.begin() + position, right.begin() + position + stagesChunk, r);
        position = (position + stagesChunk) % stagesLength;
        process (l, r, stagesChunk);
        benchmark::DoNotOptimize (l);
        benchmark::DoNotOptimize (r);
        samples += stagesChunk;
    }
    state.counters["realtime_x"] = benchmark::Counter ((double) samples / stagesFs, benchmark::Counter::kIsRate);
}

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
void BM_LimiterHeavyReduction (benchmark::State& state)
{
    tl::TruePeakLimiter limiter;
    limiter.prepare (stagesFs);
    const float ceiling = 0.891f;
    runChunks (state, 4.0f, [&] (float* l, float* r, int n) { limiter.process (l, r, n, ceiling); });
    state.counters["reduction_db"] = limiter.gainReductionDb;
}
BENCHMARK (BM_LimiterHeavyReduction)->Unit (benchmark::kMicrosecond);

void BM_LoudnessMeter (benchmark::State& state)
{
    tl::LoudnessMeter meter;
    meter.prepare (stagesFs);
    runChunks (state, 0.5f, [&] (float* l, float* r, int n) { meter.process (l, r, n); });
}
BENCHMARK (BM_LoudnessMeter)->Unit (benchmark::kMicrosecond);

} // namespace
