#include "engine/dsp/SpaceModule.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr double spaceBenchRate = 48000.0;
constexpr int spaceChunk = 256;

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
    space->prepare (spaceBenchRate);
    space->tempoBpm = 96.0;
    space->update (s);

    std::vector<float> noiseL (spaceChunk * 64), noiseR (spaceChunk * 64);
    std::mt19937 rng (11);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    for (std::size_t i = 0; i < noiseL.size(); ++i)
    {
        noiseL[i] = dist (rng);
        noiseR[i] = dist (rng);
    }

    std::vector<float> left (spaceChunk), right (spaceChunk);
    std::size_t position = 0;
    int64_t samples = 0;
    for (auto _ : state)
    {
        std::copy_n (noiseL.begin() + (std::ptrdiff_t) position, spaceChunk, left.begin());
        std::copy_n (noiseR.begin() + (std::ptrdiff_t) position, spaceChunk, right.begin());
        position = (position + spaceChunk) % noiseL.size();
        space->update (s);
        space->process (left.data(), right.data(), spaceChunk);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        samples += spaceChunk;
    }
    state.counters["realtime_x"] = benchmark::Counter ((double) samples / spaceBenchRate, benchmark::Counter::kIsRate);
}
BENCHMARK (BM_SpaceDreamDelayFeedback)->Unit (benchmark::kMicrosecond);

} // namespace
