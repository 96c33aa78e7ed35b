#include "engine/TavorlineProcessor.h"
#include "ui/ToneAnalyzer.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <random>

namespace
{
// One analyser frame outside painting: both rings through the 4096-point transform into the
// 240 display points, and (with `curves`) the seven band curves and their sum designed again,
// as after every parameter move.
void runAnalyserFrame (benchmark::State& state, bool curves)
{
    juce::ScopedJuceInitialiser_GUI juce;
    TavorlineProcessor processor;
    processor.setPlayConfigDetails (2, 2, 48000.0, 512);
    processor.prepareToPlay (48000.0, 512);

    // Fill both rings with noise through the engine, as a playing host would.
    processor.engine.analyserEnabled = true;
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> dist (-0.3f, 0.3f);
    for (int b = 0; b < 40; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                block.setSample (ch, i, dist (rng));
        processor.processBlock (block, midi);
    }

    tl::ui::ToneAnalyzer analyser (processor);
    analyser.setSize (948, 252);
    for (auto _ : state)
    {
        if (curves)
            analyser.computeEqCurve (true);
        analyser.analyseFrame();
        benchmark::ClobberMemory();
    }
    processor.engine.analyserEnabled = false;
}

void BM_ToneAnalyserFrame (benchmark::State& state) { runAnalyserFrame (state, false); }
void BM_ToneAnalyserFrameWithCurves (benchmark::State& state) { runAnalyserFrame (state, true); }
} // namespace

BENCHMARK (BM_ToneAnalyserFrame)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ToneAnalyserFrameWithCurves)->Unit (benchmark::kMicrosecond);
