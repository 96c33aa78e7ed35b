/*
 * Runs the whole chain on generated audio and checks latency, bypass, gains, level match,
 * listening, meters, analyser rings and the limiter ceiling, then compares the AVX2 form with the
 * baseline. makeEngine prepares an engine from a Settings, noise makes repeatable input, and run
 * passes it through the engine's own work buffers. An engine keeps its state between calls to run,
 * so a test can let it settle, edit settingsSnapshot and carry on. processChunk (0) applies a
 * snapshot without any audio passing.
 */
#include "tests/support/ChainSettings.h"
#include "engine/dsp/ChainEngine.h"
#include "engine/dsp/WideLoops.h"

#include <gtest/gtest.h>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

using namespace tl;

namespace
{

// The snapshot is filled and marked before prepare, which already applies it:
// LimiterCeilingFollowsTheSettings reads the ceiling with no chunk run in between, and the gain
// tests expect the full gain from sample 0.
std::unique_ptr<ChainEngine> makeEngine (const Settings& s, double fs = 48000.0)
{
    auto e = std::make_unique<ChainEngine>();
    e->settingsSnapshot = s;
    e->settingsDirty = true;
    e->prepare (fs);
    return e;
}

struct Stereo
{
    std::vector<float> left, right;
};

// The two channels take turns drawing from one generator, so they differ, yet the same seed
// repeats both exactly. A level of 0 gives silence.
Stereo noise (int n, float level, unsigned seed = 1)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-level, level);
    Stereo s;
    for (int i = 0; i < n; ++i)
    {
        s.left.push_back (dist (rng));
        s.right.push_back (dist (rng));
    }
    return s;
}

// Runs the engine as the processor does: one snapshot per host block, chunks of up to 256.
Stereo run (ChainEngine& e, const Stereo& in, int hostBlock = 512)
{
    Stereo out { in.left, in.right };
    const int total = (int) in.left.size();
    for (int start = 0; start < total; start += hostBlock)
    {
        // Set for each host block, so a test may edit settingsSnapshot between two runs without
        // raising the flag itself.
        e.settingsDirty = true;
        const int blockEnd = std::min (total, start + hostBlock);
        // Chunks restart at each host block: 1000 samples become blocks of 512 and 488, and so
        // chunks of 256, 256, 256 and 232. The last 232 are what AnalyserRingsFillOnlyWhileEnabled
        // looks at.
        for (int offset = start; offset < blockEnd; offset += ChainEngine::maxChunk)
        {
            const int len = std::min (ChainEngine::maxChunk, blockEnd - offset);
            std::copy (out.left.begin() + offset, out.left.begin() + offset + len, e.workLeft);
            std::copy (out.right.begin() + offset, out.right.begin() + offset + len, e.workRight);
            e.processChunk (len);
            std::copy (e.workLeft, e.workLeft + len, out.left.begin() + offset);
            std::copy (e.workRight, e.workRight + len, out.right.begin() + offset);
        }
        e.publishMeters();
    }
    return out;
}
} // namespace

TEST (ChainEngine, LatencyDependsOnlyOnTheSampleRate)
{
    // The values fit 5 ms rounded down plus one sample: 220.5 gives 220 + 1 at 44.1 kHz, 240 + 1
    // at 48 kHz and 480 + 1 at 96 kHz.
    const std::pair<double, int> rates[] = { { 44100.0, 221 }, { 48000.0, 241 }, { 96000.0, 481 } };
    for (auto [fs, latency] : rates)
    {
        EXPECT_EQ (makeEngine (Settings(), fs)->latencySamples, latency) << fs;
        EXPECT_EQ (makeEngine (tl::test::modulesOff(), fs)->latencySamples, latency) << fs;
    }
    auto e = makeEngine (Settings(), 96000.0);
    EXPECT_EQ (e->publishedSampleRate.load(), 96000.0);
}

TEST (ChainEngine, SettledBypassGivesTheInputDelayedByTheLatency)
{
    Settings s; // every module on, whatever they do
    s.bypass = true;
    s.in_gain = 12.0f;
    s.out_gain = -20.0f;
    auto e = makeEngine (s);
    const auto in = noise (48000, 0.9f);
    const auto out = run (*e, in);
    const int d = e->latencySamples;
    for (int i = 0; i < (int) in.left.size(); ++i)
    {
        // The crossfade at b = 1 leaves only the rounding of x + (dry - x).
        ASSERT_NEAR (out.left[i], i >= d ? in.left[i - d] : 0.0f, 1e-6f) << i;
        ASSERT_NEAR (out.right[i], i >= d ? in.right[i - d] : 0.0f, 1e-6f) << i;
    }
    // The output meters measure what leaves the chain.
    float peak = 0;
    // The last d input samples are still inside the chain when the run ends, so they must not
    // count towards the expected peak.
    for (int i = 0; i < (int) in.left.size() - d; ++i)
        peak = std::max ({ peak, std::abs (in.left[i]), std::abs (in.right[i]) });
    EXPECT_NEAR (e->meters.outputPeak.load(), peak, 1e-6f);
}

TEST (ChainEngine, OutputGainScalesTheResult)
{
    auto unity = makeEngine (tl::test::modulesOff());
    Settings louder = tl::test::modulesOff();
    // 20 * log10 (2) is about 6.02 dB, an amplitude factor of 2, so the second output must be
    // twice the first at every sample.
    louder.out_gain = 20.0f * std::log10 (2.0f);
    auto doubled = makeEngine (louder);

    const auto in = noise (12000, 0.2f);
    const auto a = run (*unity, in);
    const auto b = run (*doubled, in);
    for (int i = 0; i < (int) in.left.size(); ++i)
    {
        ASSERT_NEAR (b.left[i], 2.0f * a.left[i], 1e-5f) << i;
        ASSERT_NEAR (b.right[i], 2.0f * a.right[i], 1e-5f) << i;
    }
}

TEST (ChainEngine, OutputGainChangeRampsOver20Milliseconds)
{
    auto e = makeEngine (tl::test::modulesOff());
    run (*e, noise (4800, 0.0f));
    e->settingsSnapshot.out_gain = 20.0f * std::log10 (3.0f);
    e->settingsDirty = true;
    // An empty chunk takes over the new gain but uses up none of the ramp, so all 0.02 * 48000 =
    // 960 samples still remain.
    e->processChunk (0);
    EXPECT_EQ (e->outputGainRamp.remaining, 960);
    EXPECT_FLOAT_EQ (e->outputGainRamp.target, 3.0f);
}

TEST (ChainEngine, LevelMatchBringsTheOutputBackToTheInputLevel)
{
    Settings s = tl::test::modulesOff();
    s.out_gain = -9.0f;
    s.out_match = true;
    auto e = makeEngine (s);
    // 12 s is four of the 3 s time constants, long enough for the match to settle near the 9 dB
    // that undoes out_gain.
    run (*e, noise (48000 * 12, 0.3f));
    EXPECT_NEAR (e->levelMatchDb, 9.0f, 0.3f);
    EXPECT_NEAR (e->meters.levelMatchGainDb.load(), e->levelMatchDb, 1e-6f);

    // Silence: both powers fall below the floor (about 35 s at 3 s) and the gain holds.
    run (*e, noise (48000 * 40, 0.0f));
    const float held = e->levelMatchDb;
    EXPECT_NEAR (held, 9.0f, 0.5f);
    run (*e, noise (48000, 0.0f));
    EXPECT_EQ (e->levelMatchDb, held);

    // Off: glides back to 0 dB with a 0.5 s time constant.
    e->settingsSnapshot.out_match = false;
    run (*e, noise (24064, 0.0f)); // 94 chunks of 256 = 0.5013 s
    // 24064 samples are just over one time constant of 24000, so about 0.367 of the held gain is
    // left: 9 dB falls to about 3.3 dB.
    EXPECT_NEAR (e->levelMatchDb, held * std::exp (-24064.0f / 24000.0f), 0.01f);
}

TEST (ChainEngine, LevelMatchIsLimitedToTwelveDecibels)
{
    Settings s = tl::test::modulesOff();
    // Undoing -24 dB would take +24 dB, twice the limit, so the gain must stop at 12 dB and not
    // overshoot it.
    s.out_gain = -24.0f;
    s.out_match = true;
    auto e = makeEngine (s);
    run (*e, noise (48000 * 15, 0.3f));
    EXPECT_NEAR (e->levelMatchDb, 12.0f, 0.05f);
    EXPECT_LE (e->levelMatchDb, 12.0f);
}

TEST (ChainEngine, ListeningToAModuleThatIsOffGivesSilence)
{
    Settings s = tl::test::modulesOff();
    // With noise going in and the mix at 0, a dry signal that slipped past the listen path would
    // fail the exact comparison with 0.
    s.out_mix = 0.0f;
    s.out_gain = 6.0f;
    for (int module = 0; module < 4; ++module)
    {
        auto e = makeEngine (s);
        e->listenIndex = module;
        run (*e, noise (4800, 0.5f)); // the modules fade out over their first 30 ms
        const auto out = run (*e, noise (6000, 0.5f, 3));
        for (int i = 0; i < 6000; ++i)
            ASSERT_EQ (out.left[i], 0.0f) << module << " " << i;
    }
}

TEST (ChainEngine, MaxHoldMetersKeepPeaksUntilTaken)
{
    auto e = makeEngine (tl::test::modulesOff());
    Stereo loud = noise (512, 0.0f);
    loud.left[10] = 0.8f;
    run (*e, loud);
    const float held = e->meters.inputPeak.load();
    EXPECT_NEAR (held, 0.8f, 0.01f); // after the input stage's 20 Hz high-pass
    run (*e, noise (512, 0.0f)); // a quieter block does not lower the held peak
    EXPECT_EQ (e->meters.inputPeak.load(), held);
    EXPECT_EQ (MeterBlock::takePeak (e->meters.inputPeak), held);
    EXPECT_EQ (e->meters.inputPeak.load(), 0.0f);
    run (*e, noise (512, 0.0f));
    // The spike at input sample 10 leaves at 10 + 241 = 251, still within the first block. The
    // output peak holds it until now because only the input peak was taken.
    EXPECT_GT (e->meters.outputPeak.load(), 0.78f); // the delayed peak reached the output
    EXPECT_LT (e->meters.inputPeak.load(), 1e-3f);  // only the high-pass filter's tail
    EXPECT_EQ (e->meters.hostBpm.load(), 120.0f);
}

TEST (ChainEngine, StoreMaxNeverLowersAField)
{
    std::atomic<float> field { 0.5f };
    MeterBlock::storeMax (field, 0.2f);
    EXPECT_EQ (field.load(), 0.5f);
    MeterBlock::storeMax (field, 0.9f);
    EXPECT_EQ (field.load(), 0.9f);
}

TEST (ChainEngine, RmsMetersFollowWithA300MillisecondTimeConstant)
{
    auto e = makeEngine (tl::test::modulesOff());
    Stereo sine;
    for (int i = 0; i < 48000 * 3; ++i)
    {
        sine.left.push_back (0.5f * std::sin (6.2831853f * 1000.0f * (float) i / 48000.0f));
        sine.right.push_back (sine.left.back());
    }
    run (*e, sine);
    // A sine of amplitude 0.5 has an RMS of 0.5 / sqrt (2) = 0.3536. The 3 s run is ten time
    // constants, so the start-up error has died away.
    EXPECT_NEAR (e->meters.inputRms.load(), 0.3536f, 0.01f);
    EXPECT_NEAR (e->meters.outputRms.load(), 0.3536f, 0.01f);
}

TEST (ChainEngine, AnalyserRingsFillOnlyWhileEnabled)
{
    auto e = makeEngine (tl::test::modulesOff());
    const auto in = noise (1000, 0.5f);
    run (*e, in);
    EXPECT_EQ (e->analyserWriteCount.load(), 0u);

    e->analyserEnabled = true;
    const auto second = noise (1000, 0.5f, 2);
    run (*e, second);
    EXPECT_EQ (e->analyserWriteCount.load(), 1000u);

    // With Dynamics and Tone off both taps carry the signal that left the input stage, delayed
    // by the lookahead: the engine's dry reference of the last chunk (samples 768 to 999).
    for (int i = 0; i < 232; ++i)
    {
        // The rings store the mean of left and right. The dry buffers are overwritten by every
        // chunk, so only the last one can be compared.
        const float expected = (e->dryLeft[i] + e->dryRight[i]) * 0.5f;
        ASSERT_EQ (e->analyserRingPre[(uint32_t) (768 + i)].load(), expected) << i;
        ASSERT_EQ (e->analyserRingPost[(uint32_t) (768 + i)].load(), expected) << i;
    }
    EXPECT_NE (e->analyserRingPre[999].load(), 0.0f);

    e->analyserEnabled = false;
    run (*e, noise (700, 0.5f));
    EXPECT_EQ (e->analyserWriteCount.load(), 1000u);
}

TEST (ChainEngine, AnalyserCounterWrapsAsUnsigned)
{
    auto e = makeEngine (tl::test::modulesOff());
    e->analyserEnabled = true;
    // This is 256 below the wrap: the first 256 samples bring the counter to 0 and the other 256
    // to 0x100.
    e->analyserWriteCount = 0xFFFFFF00u;
    run (*e, noise (512, 0.1f));
    EXPECT_EQ (e->analyserWriteCount.load(), 0x100u);
}

TEST (ChainEngine, EmptyChunkOnlyAppliesTheSnapshot)
{
    auto e = makeEngine (tl::test::modulesOff());
    e->settingsSnapshot.out_mix = 50.0f;
    e->settingsDirty = true;
    e->processChunk (0);
    // processChunk clears the flag once the snapshot is applied, even with no samples to process.
    EXPECT_FALSE (e->settingsDirty);
    EXPECT_FLOAT_EQ (e->mixRamp.target, 0.5f);
    EXPECT_EQ (e->levelMatchDb, 0.0f);
    EXPECT_EQ (e->blockOutputPeak, 0.0f);
}

TEST (ChainEngine, LimiterCeilingFollowsTheSettings)
{
    Settings s;
    s.fin_lim_ceil = -20.0f; // limited to -6 dB
    auto e = makeEngine (s);
    EXPECT_NEAR (e->limiterCeiling, std::pow (10.0f, -6.0f / 20.0f), 1e-6f);
    s.fin_lim_on = false;
    auto off = makeEngine (s);
    // 1000 is 60 dB above full scale, so with the limiter off the ceiling is out of reach of
    // ordinary signals.
    EXPECT_EQ (off->limiterCeiling, 1000.0f);
}

// The AVX2 form of the passes must give exactly the baseline's audio: the whole chain, every
// Character of every module (switched mid-run, so glides and crossfades are covered), at sample
// rates whose line lengths differ a lot.
TEST (ChainEngine, Avx2FormGivesBitIdenticalAudio)
{
    if (! wide::available())
        GTEST_SKIP() << "this processor has no AVX2";

    struct Case
    {
        double rate;
        Settings settings;
    };
    std::vector<Case> cases { { 48000.0, Settings() }, { 48000.0, test::worstCaseSettings() },
                              { 22050.0, test::worstCaseSettings() }, { 96000.0, test::worstCaseSettings() } };

    for (const auto& c : cases)
    {
        const auto input = noise ((int) c.rate / 2, 0.7f, 5);
        Stereo outputs[2];
        for (int form = 0; form < 2; ++form)
        {
            // The switch is shared by all engines, so it is set before this form's engine is built
            // and stays put for its whole run.
            wide::setEnabled (form == 1);
            auto e = makeEngine (c.settings, c.rate);
            Stereo all;
            // One engine plays all five Characters in turn, so each starts with the state and
            // tails of the one before.
            for (int character = 0; character < 5; ++character)
            {
                auto s = c.settings;
                s.dyn_char = character;
                s.tone_char = character;
                s.spc_char = character;
                s.fin_char = character;
                s.spc_rvb_time = 0.5f + 2.0f * (float) character;
                e->settingsSnapshot = s;
                // Blocks of 480 split into chunks of 256 and 224. At 22050 Hz the 11025 samples
                // end in a block of 465, whose second chunk is 209 long: not a multiple of the
                // eight floats in an AVX2 register, so leftover samples are compared too.
                const auto out = run (*e, input, 480);
                all.left.insert (all.left.end(), out.left.begin(), out.left.end());
                all.right.insert (all.right.end(), out.right.begin(), out.right.end());
            }
            outputs[form] = all;
        }
        // Switched back on before the checks, because a failing ASSERT leaves the test at once and
        // later tests would inherit the setting.
        wide::setEnabled (true);
        ASSERT_EQ (outputs[0].left.size(), outputs[1].left.size());
        for (size_t i = 0; i < outputs[0].left.size(); ++i)
        {
            ASSERT_EQ (outputs[0].left[i], outputs[1].left[i]) << "rate " << c.rate << ", sample " << i;
            ASSERT_EQ (outputs[0].right[i], outputs[1].right[i]) << "rate " << c.rate << ", sample " << i;
        }
    }
}
