#include "engine/dsp/DynamicsModule.h"

#include "ChunkBench.h"

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr double dynamicsBenchRate = tl::bench::chunkRate;

// The heaviest path: gate active, Broadcast with its second stage, colour 200 %, de-esser at
// 100 % with auto focus, on a voice-like signal (bursts of noise with a sibilant tone and quiet gaps).
void BM_DynamicsHeaviest (benchmark::State& state)
{
    tl::Settings s;
    s.dyn_on = true;
    s.dyn_char = 4; // Broadcast
    s.dyn_macro = 80.0f;
    s.dyn_color = 200.0f;
    s.dyn_gate_thr = -30.0f;
    s.dyn_gate_range = 30.0f;
    s.dyn_deess = 100.0f;
    s.dyn_deess_auto = true;
    s.dyn_trim = 3.0f;

    auto dynamics = std::make_unique<tl::DynamicsModule>();
    dynamics->prepare (dynamicsBenchRate);
    dynamics->update (s);

    const std::size_t length = tl::bench::chunkSize * 375; // 2 s
    std::vector<float> sourceL (length), sourceR (length);
    std::mt19937 rng (17);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    for (std::size_t i = 0; i < length; ++i)
    {
        const double t = (double) i / dynamicsBenchRate;
        const float envelope = std::fmod (t, 0.25) < 0.18 ? 1.0f : 0.002f;
        const float sibilance = 0.3f * (float) std::sin (6.283185307179586 * 7000.0 * t);
        sourceL[i] = envelope * (dist (rng) + sibilance);
        sourceR[i] = envelope * (dist (rng) + sibilance);
    }

    std::vector<float> dryLeft (tl::bench::chunkSize), dryRight (tl::bench::chunkSize);
    tl::bench::runChunks (state, sourceL, sourceR, [&] (float* l, float* r, int n) {
        dynamics->update (s);
        dynamics->process (l, r, dryLeft.data(), dryRight.data(), n);
    });
}
BENCHMARK (BM_DynamicsHeaviest)->Unit (benchmark::kMicrosecond);

} // namespace
