#include "engine/dsp/FinishModule.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{
// Finish module alone on stereo noise in 256-sample chunks: "Tape" at full amount, doubler on.
void BM_FinishTapeWithDoubler (benchmark::State& state)
{
    constexpr double fs = 48000.0;
    constexpr int chunk = 256;

    tl::Settings s;
    s.fin_char = tl::finishTape;
    s.fin_macro = 100.0f;
    s.fin_double = 60.0f;

    tl::FinishModule module;
    module.prepare (fs);
    module.update (s);

    std::vector<float> noise ((size_t) chunk * 64);
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    for (auto& x : noise)
        x = dist (rng);

    float left[chunk], right[chunk];
    size_t position = 0;
    int64_t samples = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < chunk; ++i)
        {
            left[i] = noise[position + (size_t) i];
            right[i] = noise[(position + (size_t) i + 7) % noise.size()];
        }
        position = (position + chunk) % noise.size();
        module.process (left, right, chunk);
        benchmark::DoNotOptimize (left);
        benchmark::DoNotOptimize (right);
        samples += chunk;
    }

    state.SetItemsProcessed (samples);
    state.counters["realtime_x"] = benchmark::Counter ((double) samples / fs, benchmark::Counter::kIsRate);
}
BENCHMARK (BM_FinishTapeWithDoubler)->Unit (benchmark::kMicrosecond);
} // namespace
