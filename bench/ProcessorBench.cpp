/*
 * Times the complete TavorlineProcessor with default and worst-case settings, on noise and on
 * silence that follows loud input. Every benchmark ends in runProcessor, which builds and prepares
 * a fresh processor, applies the settings and only then enters the timed loop. The baseline cases
 * wrap that call in the tl::wide switch, which lives outside the processor and has to be put back
 * afterwards.
 */
#include "engine/TavorlineProcessor.h"
#include "engine/dsp/WideLoops.h"
#include "tests/support/ChainSettings.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <random>

namespace
{
constexpr double benchSampleRate = 48000.0;
constexpr int benchBlock = 512;

juce::AudioBuffer<float> makeNoise (int samples, float level)
{
    juce::AudioBuffer<float> noise (2, samples);
    // The fixed seed repeats the same noise on every run; one generator fills both channels in
    // turn, so left and right differ.
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> dist (-level, level);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < samples; ++i)
            noise.setSample (ch, i, dist (rng));
    return noise;
}

// Runs processBlock on 48 kHz stereo in 512-sample blocks and reports the real-time factor:
// seconds of audio per second of CPU.
void runProcessor (benchmark::State& state, const tl::Settings& settings, bool silenceAfterLoudInput)
{
    // Declared first so that JUCE is initialised before the processor exists and shut down after
    // it is gone.
    juce::ScopedJuceInitialiser_GUI juce;
    TavorlineProcessor processor;
    processor.setPlayConfigDetails (2, 2, benchSampleRate, benchBlock);
    processor.prepareToPlay (benchSampleRate, benchBlock);
    processor.applySettings (settings, 0);

    auto source = makeNoise (benchBlock * 64, 0.5f);
    juce::AudioBuffer<float> block (2, benchBlock);
    juce::MidiBuffer midi;

    if (silenceAfterLoudInput)
    {
        // Ten seconds of loud input fill every tail, then the measured part is silence.
        auto loud = makeNoise (benchBlock, 1.0f);
        // 480000 / 512 is 937.5, cut to 937 blocks, just under ten seconds.
        for (int i = 0; i < (int) (10.0 * benchSampleRate) / benchBlock; ++i)
        {
            // processBlock overwrites its buffer, so the loud block is copied in again each time.
            block.makeCopyOf (loud, true);
            processor.processBlock (block, midi);
        }
        // Only the content is cleared; the timed loop does the same copying as in the noise cases.
        source.clear();
    }

    int position = 0;
    int64_t samples = 0;
    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, source, ch, position, benchBlock);
        // The source is 64 whole blocks long, so position wraps exactly to 0 and no copy runs past
        // the end.
        position = (position + benchBlock) % source.getNumSamples();
        processor.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
        samples += benchBlock;
    }

    // For example, 960000 samples are 20 s of audio; done in 0.1 s of CPU they give 200.
    state.counters["realtime_x"] = benchmark::Counter ((double) samples / benchSampleRate, benchmark::Counter::kIsRate);
}

void BM_ProcessorDefaults (benchmark::State& state)
{
    runProcessor (state, tl::Settings(), false);
}
BENCHMARK (BM_ProcessorDefaults)->Unit (benchmark::kMicrosecond);

void BM_ProcessorWorstCase (benchmark::State& state)
{
    runProcessor (state, tl::test::worstCaseSettings(), false);
}
BENCHMARK (BM_ProcessorWorstCase)->Unit (benchmark::kMicrosecond);

void BM_ProcessorWorstCaseSilenceAfterLoud (benchmark::State& state)
{
    runProcessor (state, tl::test::worstCaseSettings(), true);
}
BENCHMARK (BM_ProcessorWorstCaseSilenceAfterLoud)->Unit (benchmark::kMicrosecond);

void BM_ProcessorDefaultsSilenceAfterLoud (benchmark::State& state)
{
    runProcessor (state, tl::Settings(), true);
}
BENCHMARK (BM_ProcessorDefaultsSilenceAfterLoud)->Unit (benchmark::kMicrosecond);

// The same two main cases on the x86-64 baseline form of the passes, for machines without AVX2.
void runBaseline (benchmark::State& state, const tl::Settings& settings)
{
    tl::wide::setEnabled (false);
    runProcessor (state, settings, false);
    // Without this, benchmarks that run later would also measure the baseline form.
    tl::wide::setEnabled (true);
}

void BM_ProcessorDefaultsBaseline (benchmark::State& state)
{
    runBaseline (state, tl::Settings());
}
BENCHMARK (BM_ProcessorDefaultsBaseline)->Unit (benchmark::kMicrosecond);

void BM_ProcessorWorstCaseBaseline (benchmark::State& state)
{
    runBaseline (state, tl::test::worstCaseSettings());
}
BENCHMARK (BM_ProcessorWorstCaseBaseline)->Unit (benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
