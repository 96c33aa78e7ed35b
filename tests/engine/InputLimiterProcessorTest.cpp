#include "support/ChainSettings.h"
#include "support/TruePeakMeter.h"
#include "engine/TavorlineProcessor.h"
#include "engine/dsp/Biquad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;


struct Rig
{
    TavorlineProcessor processor;
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;
    long long position = 0;
    std::vector<float> outLeft, outRight;

    explicit Rig (const tl::Settings& s)
    {
        processor.applySettings (s, 0);
        processor.setPlayConfigDetails (2, 2, rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
    }

    // Plays seconds of a stereo source given per sample index; keeps the output.
    void play (double seconds, const std::function<std::pair<float, float> (long long)>& source)
    {
        for (int block = 0; block < (int) (seconds * rate / blockSize); ++block)
        {
            for (int i = 0; i < blockSize; ++i, ++position)
            {
                const auto [l, r] = source (position);
                buffer.setSample (0, i, l);
                buffer.setSample (1, i, r);
            }
            processor.processBlock (buffer, midi);
            for (int i = 0; i < blockSize; ++i)
            {
                outLeft.push_back (buffer.getSample (0, i));
                outRight.push_back (buffer.getSample (1, i));
            }
        }
    }

    tl::MeterBlock& meters() { return processor.engine.meters; }
};

std::pair<float, float> toneAt (long long n, double hz, double amplitude)
{
    const double phase = 6.283185307179586 * hz * (double) n / rate;
    return { (float) (amplitude * std::sin (phase)), (float) (amplitude * std::cos (phase)) };
}
} // namespace

TEST (InputLimiterThroughProcessor, OutputNeverPassesTheCeilingWithEveryModuleOn)
{
    for (float ceilingDb : { -0.1f, -1.0f, -6.0f })
    {
        SCOPED_TRACE (ceilingDb);
        tl::Settings s; // defaults: every module on
        s.in_gain = 24.0f;
        s.out_gain = 12.0f; // whatever the modules do to the level, the limiter gets work
        s.fin_lim_on = true;
        s.fin_lim_ceil = ceilingDb;
        Rig rig (s);
        std::mt19937 rng (3);
        std::normal_distribution<float> gauss (0.0f, 0.3f);
        rig.play (2.0, [&] (long long n) {
            const float burst = (n / 4800) % 2 == 0 ? 1.0f : 0.05f; // loud and quiet 100-ms stretches
            return std::pair<float, float> { burst * gauss (rng), burst * gauss (rng) };
        });

        const float ceiling = std::pow (10.0f, ceilingDb / 20.0f);
        for (size_t i = 0; i < rig.outLeft.size(); ++i)
        {
            ASSERT_LE (std::abs (rig.outLeft[i]), ceiling) << i;
            ASSERT_LE (std::abs (rig.outRight[i]), ceiling) << i;
        }
        EXPECT_LE (tl::MeterBlock::takePeak (rig.meters().outputPeak), ceiling);
        EXPECT_GT (tl::MeterBlock::takePeak (rig.meters().limiterGainReductionDb), 3.0f);
        // Between the samples too.
        const double truePeak = tl::test::TruePeakMeter().peak (rig.outLeft, rig.outRight);
        EXPECT_LE (20.0 * std::log10 (truePeak / ceiling), 0.1);
    }
}

TEST (InputLimiterThroughProcessor, PolarityAndMonoSumReachTheOutputDelayedByTheLatency)
{
    auto s = tl::test::modulesOff();
    s.in_phase = true;
    s.in_mono = true;
    Rig rig (s);
    const int latency = rig.processor.getLatencySamples();
    ASSERT_EQ (latency, 241);

    std::mt19937 rng (8);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    std::vector<float> input;
    rig.play (1.0, [&] (long long) {
        input.push_back (dist (rng));
        return std::pair<float, float> { input.back(), 0.0f }; // left only
    });

    // Expected: half the left signal, inverted, through the 12 dB/oct high-pass at 80 Hz. The
    // first 20 ms carry the polarity ramp from the prepared 1.0 down to -1.0; after it the two
    // single-precision filters, started from different states, agree to their rounding noise.
    tl::Biquad reference;
    tl::makeHighPass (reference, 80.0, 0.7071, rate);
    std::vector<float> expected;
    for (float x : input)
        expected.push_back (reference.process (-0.5f * x));

    for (size_t i = (size_t) latency + 4800; i < rig.outLeft.size(); ++i)
    {
        ASSERT_NEAR (rig.outLeft[i], expected[i - (size_t) latency], 1e-4f) << i;
        ASSERT_EQ (rig.outLeft[i], rig.outRight[i]) << i;
    }
}

TEST (InputLimiterThroughProcessor, AutoLevelMetersAndInputLevel)
{
    auto s = tl::test::modulesOff();
    s.in_autolevel = true;
    Rig rig (s);
    // -30 dBFS RMS in: +12 dB of auto-level, so the input meter (after the stage) reads -18.
    const double amplitude = std::sqrt (2.0) * std::pow (10.0, -30.0 / 20.0);
    rig.play (4.0, [&] (long long n) { return toneAt (n, 1000.0, amplitude); });
    EXPECT_NEAR (rig.meters().autoLevelGainDb.load(), 12.0f, 0.05f);
    EXPECT_NEAR (20.0 * std::log10 (rig.meters().inputRms.load()), -18.0, 0.1);

    // Switched off: the published gain glides back with its 300-ms smoothing.
    s.in_autolevel = false;
    rig.processor.applySettings (s, 0);
    rig.play (0.3, [&] (long long n) { return toneAt (n, 1000.0, amplitude); });
    EXPECT_NEAR (rig.meters().autoLevelGainDb.load(), 12.0 * std::exp (-1.0), 0.3);
    rig.play (3.0, [&] (long long n) { return toneAt (n, 1000.0, amplitude); });
    EXPECT_NEAR (rig.meters().autoLevelGainDb.load(), 0.0f, 0.05f);
}

TEST (InputLimiterThroughProcessor, ShortTermLoudnessOfTheOutput)
{
    // Fresh: 30 empty blocks.
    Rig quiet (tl::test::modulesOff());
    quiet.play (0.05, [] (long long) { return std::pair<float, float> { 0.0f, 0.0f }; });
    EXPECT_NEAR (quiet.meters().outputLufsShort.load(), -140.69f, 0.01f);

    // A full-scale 1 kHz sine on both channels reads about -0.25 LUFS after 3 s.
    Rig rig (tl::test::modulesOff());
    rig.play (3.5, [] (long long n) {
        const float v = (float) std::sin (6.283185307179586 * 1000.0 * (double) n / rate);
        return std::pair<float, float> { v, v };
    });
    EXPECT_NEAR (rig.meters().outputLufsShort.load(), -0.25f, 0.05f);
}
