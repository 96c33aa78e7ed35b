/*
 * Runs the engine's small DSP blocks on known input and checks them against hand-worked numbers,
 * limit values or a second route to the same result. The Biquad tests combine checks on the
 * coefficients with measuredGain, which drives a copy of the section with a sine. The ramp,
 * follower and delay line tests step the object sample by sample, so each expectation depends on
 * the calls before it. Where skipping a section or processing in blocks must change nothing, the
 * comparison is exact instead of within a tolerance.
 */
#include "engine/dsp/Biquad.h"
#include "engine/dsp/DelayLine.h"
#include "engine/dsp/EnvelopeFollower.h"
#include "engine/dsp/LinearRamp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace tl;

namespace
{
constexpr double fs = 48000.0;

// Steady-state gain of a section for a sine, measured by running it (not from the formulas).
double measuredGain (Biquad f, double hz)
{
    // The section arrives by value, so the run starts from the caller's coefficients and state but
    // leaves the caller's filter untouched.
    double peakIn = 0, peakOut = 0;
    for (int i = 0; i < 48000; ++i)
    {
        const double x = std::sin (6.283185307179586 * hz * i / fs);
        const double y = f.process ((float) x);
        // The first half second is left out so that the start-up transient has died away before
        // the peaks are taken.
        if (i > 24000)
        {
            peakIn = std::max (peakIn, std::abs (x));
            peakOut = std::max (peakOut, std::abs (y));
        }
    }
    return peakOut / peakIn;
}
} // namespace

TEST (Biquad, DefaultIsIdentityAndClearKeepsCoefficients)
{
    Biquad f;
    EXPECT_FLOAT_EQ (f.process (0.7f), 0.7f);
    makeLowPass (f, 1000.0, 0.7071, fs);
    const float b0 = f.b0;
    // Puts a non-zero sample through first, so that clear() has some state to erase.
    f.process (1.0f);
    f.clear();
    EXPECT_EQ (f.z1, 0.0f);
    EXPECT_EQ (f.z2, 0.0f);
    EXPECT_EQ (f.b0, b0);
}

TEST (Biquad, DesignFrequencyIsLimited)
{
    Biquad high, limitHigh, low, limitLow;
    // 21600 Hz is 0.45 of fs. A design at 30000 Hz must give exactly the coefficients of one at
    // 21600 Hz, and 2 Hz those of 5 Hz.
    makeLowPass (high, 30000.0, 0.7071, fs);
    makeLowPass (limitHigh, 21600.0, 0.7071, fs);
    makeHighPass (low, 2.0, 0.7071, fs);
    makeHighPass (limitLow, 5.0, 0.7071, fs);
    EXPECT_EQ (high.b0, limitHigh.b0);
    EXPECT_EQ (high.a1, limitHigh.a1);
    EXPECT_EQ (low.b0, limitLow.b0);
    EXPECT_EQ (low.a2, limitLow.a2);
}

TEST (Biquad, BandPassHasUnityGainAtCentre)
{
    Biquad f;
    makeBandPass (f, 2000.0, 1.5, fs);
    EXPECT_NEAR (magnitudeAt (f, 2000.0, fs), 1.0, 1e-4);
    EXPECT_NEAR (measuredGain (f, 2000.0), 1.0, 2e-3);
    EXPECT_LT (magnitudeAt (f, 200.0, fs), 0.1);
}

TEST (Biquad, ZeroGainPeakAndShelvesAreIdentity)
{
    for (int kind = 0; kind < 3; ++kind)
    {
        Biquad f;
        if (kind == 0) makePeak (f, 1000.0, 1.0, 0.0, fs);
        if (kind == 1) makeLowShelf (f, 300.0, 0.0, fs);
        if (kind == 2) makeHighShelf (f, 5000.0, 0.0, fs);
        // With b0 at 1 and the other b values equal to their a partners, numerator and denominator
        // cancel and the response is 1 at every frequency.
        EXPECT_NEAR (f.b0, 1.0f, 1e-6f) << kind;
        EXPECT_NEAR (f.b1, f.a1, 1e-6f) << kind;
        EXPECT_NEAR (f.b2, f.a2, 1e-6f) << kind;
    }
}

// The stages skip sections that report passesUnchanged, so that must mean bit-exact: every flat
// design passes a signal unchanged and keeps its state at 0; a section that is not flat, or
// flat with a state still ringing, must not report it.
TEST (Biquad, PassesUnchangedOnlyWhenSkippingIsExact)
{
    // Each pair is the kind (0 peak, 1 low shelf, 2 high shelf) and its frequency. The last two
    // sit near the top design limit and on the bottom one.
    const double designs[][2] = { { 0, 1000 }, { 1, 120 }, { 2, 12000 }, { 0, 21000 }, { 1, 5 } };
    for (const auto& d : designs)
    {
        Biquad f;
        if (d[0] == 0) makePeak (f, d[1], 0.9, 0.0, fs);
        if (d[0] == 1) makeLowShelf (f, d[1], 0.0, fs);
        if (d[0] == 2) makeHighShelf (f, d[1], 0.0, fs);
        ASSERT_TRUE (f.passesUnchanged()) << d[0] << " " << d[1];
        for (int i = 0; i < 4800; ++i)
        {
            const float x = 0.9f * (float) std::sin (0.37 * i) + 1e-3f * (float) (i % 7);
            ASSERT_EQ (f.process (x), x) << i;
        }
        // Asked again after 4800 samples, because rounding residue in the state would only show up
        // after running.
        EXPECT_TRUE (f.passesUnchanged());
    }

    Biquad identity;
    identity.makeIdentity();
    EXPECT_TRUE (identity.passesUnchanged());

    Biquad boosted;
    makePeak (boosted, 1000.0, 0.9, 0.5, fs);
    EXPECT_FALSE (boosted.passesUnchanged());

    // Back to flat while the state still rings: it runs until its state is exactly clear.
    boosted.process (1.0f);
    // The redesign replaces the coefficients but keeps the state left by the 1.0 sample, so flat
    // coefficients alone are not enough to skip the section.
    makePeak (boosted, 1000.0, 0.9, 0.0, fs);
    EXPECT_FALSE (boosted.passesUnchanged());
}

TEST (Biquad, ResponsesMatchTheirDesigns)
{
    Biquad lp, hp, peak, lowShelf, highShelf;
    makeLowPass (lp, 1000.0, 0.7071, fs);
    makeHighPass (hp, 1000.0, 0.7071, fs);
    makePeak (peak, 1000.0, 1.0, 6.0, fs);
    makeLowShelf (lowShelf, 200.0, -6.0, fs);
    makeHighShelf (highShelf, 4000.0, 6.0, fs);

    // At the cut-off the gain equals the Q of 0.7071, and 20 * log10 (0.7071) is -3.01 dB.
    EXPECT_NEAR (20 * std::log10 (measuredGain (lp, 1000.0)), -3.01, 0.05);
    EXPECT_NEAR (20 * std::log10 (measuredGain (hp, 1000.0)), -3.01, 0.05);
    EXPECT_NEAR (20 * std::log10 (measuredGain (lp, 100.0)), 0.0, 0.01);
    EXPECT_NEAR (20 * std::log10 (measuredGain (peak, 1000.0)), 6.0, 0.02);
    EXPECT_NEAR (20 * std::log10 (measuredGain (lowShelf, 20.0)), -6.0, 0.1);
    EXPECT_NEAR (20 * std::log10 (measuredGain (highShelf, 18000.0)), 6.0, 0.1);
    EXPECT_NEAR (20 * std::log10 (measuredGain (highShelf, 100.0)), 0.0, 0.05);
}

TEST (LinearRamp, SameTargetDoesNotRestartAndLengthOneIsImmediate)
{
    LinearRamp ramp;
    ramp.setLength (0.001, 48000.0); // 48 samples
    EXPECT_EQ (ramp.length, 48);
    ramp.setTarget (1.0f);
    for (int i = 0; i < 10; ++i)
        ramp.advance();
    // 10 of the 48 steps are used, so 38 remain. A restart on the repeated target would put this
    // back to 48, and the 38 steps below would stop short of 1.
    const int left = ramp.remaining;
    ramp.setTarget (1.0f);
    EXPECT_EQ (ramp.remaining, left);
    for (int i = 0; i < 38; ++i)
        ramp.advance();
    EXPECT_EQ (ramp.current, 1.0f);
    EXPECT_EQ (ramp.remaining, 0);

    LinearRamp quick;
    quick.setLength (0.0, 48000.0);
    EXPECT_EQ (quick.length, 1);
    quick.setTarget (0.25f);
    EXPECT_EQ (quick.advance(), 0.25f);

    LinearRamp nan;
    // NaN compares unequal even to itself, yet it must still start a ramp that ends after a finite
    // number of steps.
    nan.setTarget (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (nan.remaining, 1);
}

TEST (LinearRamp, ReachesTargetExactly)
{
    LinearRamp ramp;
    ramp.setLength (0.02, 44100.0);
    EXPECT_EQ (ramp.length, 882);
    ramp.snapTo (0.3f);
    ramp.setTarget (0.7f);
    float last = 0;
    for (int i = 0; i < 882; ++i)
        last = ramp.advance();
    // Compared exactly, since 882 rounded additions of 0.4 / 882 could end slightly off 0.7. The
    // final step has to land on the target itself.
    EXPECT_EQ (last, 0.7f);
}

TEST (EnvelopeFollower, CoefficientsAndSteps)
{
    EnvelopeFollower e;
    e.value = 0.5f;
    // Zero and negative times both give coefficient 0, and setting coefficients must not disturb
    // the running value.
    envelopeCoefficients (e, 0.0, -1.0, fs);
    EXPECT_EQ (e.attackCoeff, 0.0f);
    EXPECT_EQ (e.releaseCoeff, 0.0f);
    EXPECT_EQ (e.value, 0.5f);
    EXPECT_EQ (e.step (0.9f), 0.9f); // instant

    envelopeCoefficients (e, 0.001, 0.1, fs);
    // 0.001 s is 48 samples at fs, hence exp (-1 / 48), about 0.979. One step from 0 towards 1
    // then covers about 0.021.
    EXPECT_FLOAT_EQ (e.attackCoeff, (float) std::exp (-1.0 / 48.0));
    e.value = 0.0f;
    e.step (1.0f);
    EXPECT_NEAR (e.value, 1.0f - e.attackCoeff, 1e-7f);
    const float v = e.value;
    // An input below the held value selects the release coefficient, so the value decays by that
    // factor.
    e.step (0.0f);
    EXPECT_NEAR (e.value, v * e.releaseCoeff, 1e-7f);
}

TEST (DelayLine, SizeAndReadPositions)
{
    DelayLine d;
    // 100 is rounded up to the power of two 128, which lets a mask of 127 wrap the index.
    d.prepare (100);
    EXPECT_EQ (d.buffer.size(), 128u);
    EXPECT_EQ (d.mask, 127);
    for (int i = 1; i <= 10; ++i)
        d.push ((float) i);
    EXPECT_EQ (d.read (0), 10.0f);
    EXPECT_EQ (d.read (3), 7.0f);
    // Position 2 holds 8 and position 3 holds 7, so halfway between gives 7.5. A negative distance
    // is limited to 0, the newest sample.
    EXPECT_FLOAT_EQ (d.readFractional (2.5f), 7.5f);
    EXPECT_EQ (d.readFractional (-3.0f), 10.0f);
    d.clear();
    EXPECT_EQ (d.read (0), 0.0f);
    d.push (4.0f);
    EXPECT_EQ (d.read (0), 4.0f);

    DelayLine one;
    one.prepare (1);
    EXPECT_EQ (one.buffer.size(), 1u);
}

// The block forms must leave the same outputs and the same ring as pushing and reading sample by
// sample: blocks shorter and longer than the ring, delays from 0 to the ring's end, fractional
// distances on both sides of the block length, and a write position that wraps inside a block.
TEST (DelayLine, BlockFormsMatchSampleBySample)
{
    struct Case
    {
        int ringLength, blockLength, delay;
        float distanceFrom, distanceTo; // distances ramp across the block
    };
    const Case cases[] = {
        { 128, 256, 96, 300.0f, 40.0f },   { 128, 100, 0, 0.0f, 0.5f },    { 256, 256, 241, 256.0f, 900.0f },
        { 512, 37, 255, 37.0f, 36.9f },    { 16, 5, 15, -2.0f, 20.0f },    { 1024, 256, 1023, 2000.0f, 2000.0f },
        { 512, 64, 10, 100.25f, 100.25f }, { 512, 64, 10, 300.5f, 300.5f }, // one distance: a run, and one that wraps
    };
    for (const auto& c : cases)
    {
        DelayLine a, b, fa, fb;
        for (auto* d : { &a, &b, &fa, &fb })
        {
            d->prepare (c.ringLength);
            // For a ring of 128 this makes 199 pushes: one full lap and 71 more.
            for (int i = 0; i < 3 * c.ringLength / 2 + 7; ++i) // fill, and leave the write index mid-ring
                d->push (std::sin (0.37f * (float) i));
        }
        std::vector<float> in ((size_t) c.blockLength), distance ((size_t) c.blockLength);
        for (int i = 0; i < c.blockLength; ++i)
        {
            // The offset keeps new input between 1 and 3 while the old ring content stays within
            // -1 and 1, so a read from the wrong side of the block start shows up.
            in[(size_t) i] = std::cos (0.11f * (float) i) + 2.0f;
            distance[(size_t) i] = c.distanceFrom + (c.distanceTo - c.distanceFrom) * (float) i / (float) c.blockLength;
        }
        std::vector<float> outBlock ((size_t) c.blockLength), outFracBlock ((size_t) c.blockLength);
        a.delayBlock (in.data(), outBlock.data(), c.blockLength, c.delay);
        fa.delayFractionalBlock (in.data(), distance.data(), outFracBlock.data(), c.blockLength);
        for (int i = 0; i < c.blockLength; ++i)
        {
            // The push comes before the read, so a delay of 0 returns the current input sample.
            b.push (in[(size_t) i]);
            fb.push (in[(size_t) i]);
            ASSERT_EQ (outBlock[(size_t) i], b.read (c.delay)) << "ring " << c.ringLength << ", sample " << i;
            ASSERT_EQ (outFracBlock[(size_t) i], fb.readFractional (distance[(size_t) i])) << "ring " << c.ringLength << ", sample " << i;
        }
        // Matching outputs are not enough: a wrong write index or ring content would only be heard
        // in the next block.
        EXPECT_EQ (a.writeIndex, b.writeIndex);
        EXPECT_EQ (a.buffer, b.buffer);
        EXPECT_EQ (fa.writeIndex, fb.writeIndex);
        EXPECT_EQ (fa.buffer, fb.buffer);
    }
}
