#include "engine/dsp/ToneModule.h"

#include "ChunkBench.h"

namespace
{
// All eight bands away from flat, both cuts on, warmth above zero.
tl::Settings busyToneSettings()
{
    tl::Settings s;
    s.tone_char = 4; // "Radio"
    s.tone_macro = 80.0f;
    s.tone_low = 3.0f;
    s.tone_mid = -4.0f;
    s.tone_mid_freq = 1200.0f;
    s.tone_pres = 2.0f;
    s.tone_air = 5.0f; // the Character has no air of its own
    s.tone_warmth = 20.0f;
    s.tone_lcut = 150.0f;
    s.tone_hcut = 9000.0f;
    s.tone_trim = -1.0f;
    return s;
}

// Tone module alone on stereo noise in 256-sample chunks, updated once per 512-sample host block.
// With `glide`, every host block moves two targets, so the bands are redesigned every 32 samples.
void runTone (benchmark::State& state, bool glide)
{
    auto s = busyToneSettings();
    tl::ToneModule module;
    module.prepare (tl::bench::chunkRate);
    module.update (s);

    int64_t samples = 0;
    tl::bench::runChunks (state, 0.5f, [&] (float* l, float* r, int n) {
        // One update per 512-sample host block.
        if (samples % (2 * tl::bench::chunkSize) == 0)
        {
            if (glide)
            {
                s.tone_low = -s.tone_low;
                s.tone_mid_freq = s.tone_mid_freq > 1000.0f ? 700.0f : 1400.0f;
            }
            module.update (s);
        }
        module.process (l, r, n);
        samples += n;
    });
}

void BM_ToneAllBandsCutsWarmth (benchmark::State& state) { runTone (state, false); }
BENCHMARK (BM_ToneAllBandsCutsWarmth)->Unit (benchmark::kMicrosecond);

void BM_ToneAllBandsGliding (benchmark::State& state) { runTone (state, true); }
BENCHMARK (BM_ToneAllBandsGliding)->Unit (benchmark::kMicrosecond);
} // namespace
