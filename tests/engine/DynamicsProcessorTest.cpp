/*
 * Plays synthetic audio through the whole processor and checks what the Dynamics module publishes
 * on its meters. A player prepares one processor, fills its buffer block by block and hands it
 * over for processing; the tests then read the engine's meters. The processor keeps its state
 * between calls, so each stretch of sound continues from the last and the order of the calls
 * matters.
 */
#include "engine/TavorlineProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 480;

// Only the Dynamics module does anything audible.
tl::Settings dynamicsOnly()
{
    tl::Settings s;
    s.tone_on = s.spc_on = s.fin_on = false;
    s.fin_lim_on = false;
    s.dyn_char = 4; // Broadcast
    s.dyn_macro = 80.0f;
    s.dyn_gate_thr = -30.0f;
    s.dyn_gate_range = 20.0f;
    // The fixed frequency lies far from the 10-kHz test tone, so a focus reading near 10000 has to
    // come from the automatic tracking.
    s.dyn_deess = 100.0f;
    s.dyn_deess_freq = 6500.0f;
    s.dyn_deess_auto = true;
    return s;
}

struct Player
{
    TavorlineProcessor processor;
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;
    std::mt19937 rng { 21 };
    // Runs on across calls to play, which keeps the tone's phase continuous from one call to the
    // next.
    long long position = 0;

    Player (const tl::Settings& s)
    {
        processor.applySettings (s, 0);
        processor.setPlayConfigDetails (2, 2, rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
    }

    // Seconds of noise plus a 10-kHz tone at the given amplitudes.
    void play (double seconds, float noiseAmplitude, float toneAmplitude)
    {
        std::uniform_real_distribution<float> dist (-noiseAmplitude, noiseAmplitude);
        // Only whole blocks are played: 0.5 s gives 24000 / 480 = 50 blocks of 10 ms.
        for (int block = 0; block < (int) (seconds * rate / blockSize); ++block)
        {
            for (int i = 0; i < blockSize; ++i, ++position)
            {
                const float tone = toneAmplitude * (float) std::sin (6.283185307179586 * 10000.0 * (double) position / rate);
                buffer.setSample (0, i, dist (rng) + tone);
                buffer.setSample (1, i, dist (rng) + tone);
            }
            processor.processBlock (buffer, midi);
        }
    }

    tl::MeterBlock& meters() { return processor.engine.meters; }
};
} // namespace

TEST (DynamicsThroughProcessor, MetersShowCompressorDeEsserFocusAndGate)
{
    Player player (dynamicsOnly());
    EXPECT_EQ (player.processor.getLatencySamples(), player.processor.engine.latencySamples);

    player.play (1.0, 0.3f, 0.5f);
    auto& m = player.meters();
    EXPECT_GT (tl::MeterBlock::takePeak (m.compGainReductionDb), 10.0f);
    EXPECT_GT (tl::MeterBlock::takePeak (m.deEssGainReductionDb), 1.0f);
    EXPECT_NEAR (m.deEssFocusHz.load(), 10000.0f, 400.0f);
    EXPECT_EQ (m.gateOpen.load(), 1.0f);

    player.play (0.5, 0.0f, 0.0f); // silence below the gate threshold
    EXPECT_EQ (m.gateOpen.load(), 0.0f);
}

TEST (DynamicsThroughProcessor, SwitchedOffItPublishesNoReductionAndAnOpenGate)
{
    Player player (dynamicsOnly());
    player.play (0.5, 0.3f, 0.5f);
    const int latency = player.processor.getLatencySamples();

    auto off = dynamicsOnly();
    off.dyn_on = false;
    player.processor.applySettings (off, 0);
    player.play (0.1, 0.3f, 0.5f); // the 30-ms fade ends
    auto& m = player.meters();
    // Both results are dropped on purpose: reading empties the peaks gathered before and during
    // the fade, which would otherwise fail the zero checks below.
    tl::MeterBlock::takePeak (m.compGainReductionDb);
    tl::MeterBlock::takePeak (m.deEssGainReductionDb);

    // The same silence closes the gate in the test above, so an open gate here shows that the
    // module is off.
    player.play (0.5, 0.0f, 0.0f);
    EXPECT_EQ (tl::MeterBlock::takePeak (m.compGainReductionDb), 0.0f);
    EXPECT_EQ (tl::MeterBlock::takePeak (m.deEssGainReductionDb), 0.0f);
    EXPECT_EQ (m.gateOpen.load(), 1.0f);
    EXPECT_EQ (player.processor.getLatencySamples(), latency); // the lookahead stays in the chain
}
