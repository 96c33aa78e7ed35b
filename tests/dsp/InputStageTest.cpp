/*
 * Sends generated tones and noise through InputStage and checks its auto level, high-pass, gain
 * ramp, polarity and mono sum against calculated values, a Biquad or a second stage. The fixture
 * holds one Settings and one InputStage. Tests edit the settings and apply them with prepare,
 * which starts the stage afresh, or with update alone when its running state must carry on. The
 * audio is processed in place, and several tests also read the stage's own fields, such as
 * autoLevelDb and the highPass coefficients.
 */
#include "engine/dsp/Biquad.h"
#include "engine/dsp/InputStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace tl;

namespace
{
constexpr double fs = 48000.0;
constexpr double twoPi = 6.283185307179586;

struct Stereo
{
    std::vector<float> left, right;
};

// The right channel is a cosine, so the summed power of both channels is the same at every sample.
// A level measurement then sees no ripple at the tone's frequency.
Stereo sine (double hz, double amplitude, int samples, bool rightToo = true)
{
    Stereo s { std::vector<float> ((size_t) samples), std::vector<float> ((size_t) samples, 0.0f) };
    for (int i = 0; i < samples; ++i)
    {
        s.left[(size_t) i] = (float) (amplitude * std::sin (twoPi * hz * i / fs));
        if (rightToo)
            s.right[(size_t) i] = (float) (amplitude * std::cos (twoPi * hz * i / fs));
    }
    return s;
}

Stereo noise (int samples, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    Stereo s { std::vector<float> ((size_t) samples), std::vector<float> ((size_t) samples) };
    for (int i = 0; i < samples; ++i)
    {
        s.left[(size_t) i] = dist (rng);
        s.right[(size_t) i] = dist (rng);
    }
    return s;
}

// Runs the stage in the engine's chunks of at most 256 samples.
void run (InputStage& stage, Stereo& s)
{
    // Only the left length is read, so both channels must be equally long. 9600 samples make 37
    // chunks of 256 and one of 128.
    const int total = (int) s.left.size();
    for (int offset = 0; offset < total; offset += 256)
        stage.process (s.left.data() + offset, s.right.data() + offset, std::min (256, total - offset));
}

// Averages the power of both channels from index `from` on, which must lie below the length.
// Callers use it to leave out the settling time.
double rmsDb (const std::vector<float>& a, const std::vector<float>& b, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < a.size(); ++i)
        sum += ((double) a[i] * a[i] + (double) b[i] * b[i]) * 0.5;
    return 10.0 * std::log10 (sum / (double) (a.size() - from));
}

class InputStageTest : public ::testing::Test
{
protected:
    void SetUp() override { prepare(); }

    // The sample rate has to be set before update, because update designs the high-pass for that
    // rate.
    void prepare (double rate = fs)
    {
        stage.prepare (rate);
        stage.update (settings);
    }

    // Lets the gain ramp finish on silence, so the filters still hold zero state.
    void settle()
    {
        // 2048 samples are about 43 ms at 48 kHz, more than twice the 20 ms ramp.
        Stereo quiet { std::vector<float> (2048, 0.0f), std::vector<float> (2048, 0.0f) };
        run (stage, quiet);
    }

    // GoogleTest builds a new fixture for each test, so changes here do not reach other tests.
    // Within a test they persist from one case to the next.
    Settings settings;
    InputStage stage;
};
} // namespace

// A steady 1 kHz tone (untouched by the 80 Hz high-pass) at a given RMS level.
struct AutoLevelCase
{
    double inputDb, expectedTargetDb, expectedOutputDb;
};

TEST_F (InputStageTest, AutoLevelAimsAtMinus18WithinItsLimits)
{
    // The target is -18 minus the input level, at most +12: an input of -10 gives -8. The output
    // is input plus target, so -40 with the limit of +12 ends at -28.
    const AutoLevelCase cases[] = {
        { -30.0, 12.0, -18.0 },  // needs +12, the limit
        { -10.0, -8.0, -18.0 },
        { -40.0, 12.0, -28.0 },  // needs +22, held at +12
        { -55.0, 0.0, -55.0 },   // below -50 dB the target stays where it was
    };
    settings.in_autolevel = true;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.inputDb);
        // Starts every case from a target of 0. The last case depends on this, as it would
        // otherwise keep the +12 of the case before it.
        prepare();
        // Stereo RMS of a sine pair with peak A is A / sqrt 2.
        auto s = sine (1000.0, std::sqrt (2.0) * std::pow (10.0, c.inputDb / 20.0), (int) (4.0 * fs));
        run (stage, s);
        EXPECT_NEAR (stage.autoLevelTargetDb, c.expectedTargetDb, 0.05);
        EXPECT_NEAR (stage.autoLevelDb, c.expectedTargetDb, 0.05);
        EXPECT_NEAR (rmsDb (s.left, s.right, (size_t) (3.0 * fs)), c.expectedOutputDb, 0.1);
    }
}

TEST_F (InputStageTest, AutoLevelHoldsItsTargetThroughQuietPassages)
{
    settings.in_autolevel = true;
    prepare();
    auto loud = sine (1000.0, std::sqrt (2.0) * std::pow (10.0, -14.0 / 20.0), (int) (3.0 * fs));
    run (stage, loud);
    // -18 - (-14) = -4: the tone is louder than the aim, so the target is a cut.
    EXPECT_NEAR (stage.autoLevelTargetDb, -4.0, 0.05);

    // The level falls through the measuring range (the target follows it) and then below -50 dB.
    auto quiet = sine (1000.0, std::sqrt (2.0) * std::pow (10.0, -70.0 / 20.0), (int) (6.0 * fs));
    run (stage, quiet);
    // levelPower is a smoothed power and falls gradually. It has to be clearly below -50 dB here,
    // or the target could still move during the next run and the exact comparison would fail.
    ASSERT_LT (10.0 * std::log10 (stage.levelPower), -55.0);
    const float held = stage.autoLevelTargetDb;
    EXPECT_GT (held, 10.0f); // the last measurement above -50 dB asked for nearly +12

    auto more = sine (1000.0, std::sqrt (2.0) * std::pow (10.0, -70.0 / 20.0), (int) (4.0 * fs));
    run (stage, more);
    EXPECT_EQ (stage.autoLevelTargetDb, held);

    // Silence must not reach an infinite level either.
    Stereo silence { std::vector<float> (48000, 0.0f), std::vector<float> (48000, 0.0f) };
    // The logarithm of zero power is minus infinity, which must not find its way into the target
    // or the smoothed gain.
    run (stage, silence);
    EXPECT_EQ (stage.autoLevelTargetDb, held);
    EXPECT_TRUE (std::isfinite (stage.autoLevelDb));
}

TEST_F (InputStageTest, SwitchingAutoLevelOffGlidesBackWith300msSmoothing)
{
    settings.in_autolevel = true;
    prepare();
    auto s = sine (1000.0, std::sqrt (2.0) * std::pow (10.0, -30.0 / 20.0), (int) (4.0 * fs));
    run (stage, s);
    ASSERT_NEAR (stage.autoLevelDb, 12.0, 0.05);

    settings.in_autolevel = false;
    // Uses update and not prepare, so the gain starts its way back from the +12 dB it has reached.
    stage.update (settings);
    auto next = sine (1000.0, std::sqrt (2.0) * std::pow (10.0, -30.0 / 20.0), (int) (0.3 * fs));
    run (stage, next);
    EXPECT_EQ (stage.autoLevelTargetDb, 0.0f);
    // After 0.3 s the remainder is 12 / e, about 4.41 dB.
    EXPECT_NEAR (stage.autoLevelDb, 12.0 * std::exp (-1.0), 0.05); // one time constant: no jump

    // Ten more time constants leave 12 * exp(-11), about 0.0002 dB, far inside the tolerance.
    auto rest = sine (1000.0, 0.1, (int) (3.0 * fs));
    run (stage, rest);
    EXPECT_NEAR (stage.autoLevelDb, 0.0, 0.01);

    // Unlike switching off, reset drops the gain and the measured level at once, so exact values
    // can be compared.
    stage.reset();
    EXPECT_EQ (stage.autoLevelDb, 0.0f);
    EXPECT_EQ (stage.autoLevelGain, 1.0f);
    EXPECT_EQ (stage.levelPower, 0.0f);
}

TEST_F (InputStageTest, HighPassIsRedesignedOnlyWhenFrequencyOrSlopeChanges)
{
    // Relies on the default settings from SetUp, 80 Hz and the 12 dB/oct slope. Elements 0 and 2
    // are the first sections, 1 and 3 the second ones.
    Biquad at80;
    makeHighPass (at80, 80.0, 0.7071, fs);
    EXPECT_EQ (stage.highPass[0].b0, at80.b0);
    EXPECT_EQ (stage.highPass[2].a1, at80.a1);

    // Marks the sections: a redesign would overwrite the marks.
    auto mark = [this] { for (auto& f : stage.highPass) f.b2 = 123.0f; };
    auto marked = [this] { for (auto& f : stage.highPass) if (f.b2 != 123.0f) return false; return true; };

    mark();
    stage.update (settings);
    EXPECT_TRUE (marked()) << "an unchanged update designed the filters";

    settings.in_hpf_freq = 120.0f;
    stage.update (settings);
    Biquad at120;
    makeHighPass (at120, 120.0, 0.7071, fs);
    EXPECT_EQ (stage.highPass[0].b2, at120.b2);
    EXPECT_EQ (stage.highPass[2].b2, at120.b2);
    EXPECT_EQ (stage.highPass[1].b0, 1.0f); // 12 dB/oct: second sections are the identity
    EXPECT_EQ (stage.highPass[3].b2, 0.0f);

    mark();
    stage.update (settings);
    EXPECT_TRUE (marked()) << "a second update with the same values designed again";

    settings.in_hpf_slope = 1;
    stage.update (settings);
    // True as soon as one section has lost its mark, so this shows that a redesign took place but
    // not its values.
    EXPECT_FALSE (marked());

    // A new sample rate designs again even with the same values.
    mark();
    stage.prepare (96000.0);
    stage.update (settings);
    Biquad first96;
    // A fourth-order Butterworth filter is two sections with Q 0.5412 and 1.3066. The steep slope
    // puts the first of these into elements 0 and 2.
    makeHighPass (first96, 120.0, 0.5412, 96000.0);
    EXPECT_EQ (stage.highPass[0].b2, first96.b2);
    EXPECT_EQ (stage.highPass[2].a2, first96.a2);
}

TEST_F (InputStageTest, SlopeSetsTheHighPassResponse)
{
    // Slope 0 is order 2 and slope 1 is order 4. At 50 Hz fc / f is 2, so the power falls by 1 +
    // 2^4 = 17, or 12.30 dB, and by 1 + 2^8 = 257, or 24.10 dB.
    struct Case
    {
        int slope;
        double hz, expectedDb;
    };
    // Butterworth: |H|^2 = 1 / (1 + (fc / f)^(2 order)), fc = 100 Hz.
    const Case cases[] = {
        { 0, 100.0, -3.01 }, { 0, 50.0, -12.30 }, { 0, 25.0, -24.08 }, { 0, 1000.0, 0.0 },
        { 1, 100.0, -3.01 }, { 1, 50.0, -24.10 }, { 1, 25.0, -48.16 }, { 1, 200.0, -0.017 }, { 1, 1000.0, 0.0 },
    };
    settings.in_hpf_freq = 100.0f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "slope " << c.slope << " at " << c.hz << " Hz");
        settings.in_hpf_slope = c.slope;
        prepare();
        auto s = sine (c.hz, 0.5, (int) (2.0 * fs));
        run (stage, s);
        // Measures the second of two seconds, when the filter's onset has died away, and subtracts
        // the input's own RMS level of 0.5 / sqrt 2.
        const double gainDb = rmsDb (s.left, s.right, (size_t) fs) - 20.0 * std::log10 (0.5 / std::sqrt (2.0));
        EXPECT_NEAR (gainDb, c.expectedDb, 0.1);
    }
}

TEST_F (InputStageTest, GainAndPolarityScaleTheFilteredSignal)
{
    // Reference: the same stage at 0 dB, normal polarity.
    const auto input = noise (9600, 3);
    // Both the reference and each case start the noise after the ramp and with empty filters, so
    // they can be compared from the first sample.
    settle();
    auto reference = input;
    run (stage, reference);

    struct Case
    {
        float gainDb;
        bool invert;
    };
    const Case cases[] = { { 0.0f, true }, { 6.0f, false }, { -12.0f, true }, { 24.0f, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << c.gainDb << " dB, invert " << c.invert);
        settings.in_gain = c.gainDb;
        settings.in_phase = c.invert;
        prepare();
        settle();
        auto out = input;
        run (stage, out);
        const float g = (c.invert ? -1.0f : 1.0f) * std::pow (10.0f, c.gainDb / 20.0f);
        for (size_t i = 0; i < out.left.size(); ++i)
        {
            // The tolerance grows with the gain, because float errors do too: at 24 dB the factor
            // is 15.85 and the tolerance about 0.0016.
            ASSERT_NEAR (out.left[i], g * reference.left[i], 1e-4f * std::abs (g)) << i;
            ASSERT_NEAR (out.right[i], g * reference.right[i], 1e-4f * std::abs (g)) << i;
        }
    }
}

TEST_F (InputStageTest, GainChangeRampsOver20msWithoutAJump)
{
    // A 1 kHz tone barely feels a 20 Hz high-pass, so the output follows gain times input.
    settings.in_hpf_freq = 20.0f;
    prepare();
    settle();
    auto reference = sine (1000.0, 0.5, 4800);
    auto out = reference;
    // A second stage that stays at 0 dB gives the reference, so the high-pass affects both signals
    // and the gain is what differs.
    InputStage flat;
    flat.prepare (fs);
    flat.update (settings);
    run (flat, reference);

    settings.in_gain = -6.0206f; // 0.5 linear
    stage.update (settings);
    run (stage, out);
    for (size_t i = 0; i < out.left.size(); ++i)
    {
        // 20 ms are 960 samples, and the first sample already takes one step: index 479 has gain
        // 0.75 and index 959 reaches 0.5.
        const float expectedGain = i < 960 ? 1.0f - 0.5f * (float) (i + 1) / 960.0f : 0.5f;
        ASSERT_NEAR (out.left[i], expectedGain * reference.left[i], 2e-3f) << i;
    }
}

TEST_F (InputStageTest, MonoSumCarriesHalfOfALeftOnlySignalToBoth)
{
    settings.in_mono = true;
    prepare();
    auto s = noise (9600, 5);
    // With the right channel silent, the mono sum is (L + 0) / 2, the 0.5 used for the expected
    // signal below.
    std::fill (s.right.begin(), s.right.end(), 0.0f);

    Biquad reference;
    // Matches the stage's default high-pass. No settling is needed, as the gain rests at 0 dB and
    // both filters start from zero state.
    makeHighPass (reference, 80.0, 0.7071, fs);
    std::vector<float> expected (s.left.size());
    for (size_t i = 0; i < s.left.size(); ++i)
        expected[i] = reference.process (s.left[i] * 0.5f);

    run (stage, s);
    for (size_t i = 0; i < s.left.size(); ++i)
    {
        ASSERT_EQ (s.left[i], s.right[i]) << i;
        ASSERT_NEAR (s.left[i], expected[i], 1e-6f) << i;
    }
}
