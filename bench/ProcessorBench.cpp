#include "engine/TavorlineProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <random>

namespace
{
constexpr double benchSampleRate = 48000.0;
constexpr int benchBlock = 512;

// Runs processBlock on stereo noise and reports seconds of audio per second of CPU.
void runProcessor (benchmark::State& state, const std::function<void (TavorlineProcessor&)>& configure)
{
    juce::ScopedJuceInitialiser_GUI juce;
    TavorlineProcessor processor;
    configure (processor);
    processor.setPlayConfigDetails (2, 2, benchSampleRate, benchBlock);
    processor.prepareToPlay (benchSampleRate, benchBlock);

    juce::AudioBuffer<float> noise (2, benchBlock * 64);
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (ch, i, dist (rng));

    juce::AudioBuffer<float> block (2, benchBlock);
    juce::MidiBuffer midi;
    int position = 0;
    int64_t samples = 0;

    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, noise, ch, position, benchBlock);
        position = (position + benchBlock) % noise.getNumSamples();
        processor.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
        samples += benchBlock;
    }

    state.counters["realtime_x"] = benchmark::Counter ((double) samples / benchSampleRate, benchmark::Counter::kIsRate);
}

void BM_ProcessorDefaults (benchmark::State& state)
{
    runProcessor (state, [] (TavorlineProcessor&) {});
}
BENCHMARK (BM_ProcessorDefaults)->Unit (benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
