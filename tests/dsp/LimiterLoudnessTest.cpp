#include "engine/dsp/LoudnessMeter.h"
#include "engine/dsp/TruePeakLimiter.h"
#include "engine/dsp/WideLoops.h"
#include "tests/support/Signals.h"
#include "tests/support/TruePeakMeter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace tl;

namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr double pi = 3.141592653589793;

struct Stereo
{
    std::vector<float> left, right;
    size_t size() const { return left.size(); }
};

float dbToGain (double db) { return (float) std::pow (10.0, db / 20.0); }

void runLimiter (TruePeakLimiter& limiter, Stereo& s, float ceiling, int chunk = 256)
{
    const int total = (int) s.size();
    for (int offset = 0; offset < total; offset += chunk)
        limiter.process (s.left.data() + offset, s.right.data() + offset, std::min (chunk, total - offset), ceiling);
}

// Test signals start and end in silence, so that their onsets and endings count too and the
// limiter's delay does not cut them off.
constexpr int leadIn = 200, leadOut = 400;

void endInSilence (Stereo& s)
{
    s.left.resize (s.left.size() + leadOut, 0.0f);
    s.right.resize (s.right.size() + leadOut, 0.0f);
}

Stereo randomBursts (double fs, unsigned seed)
{
    std::mt19937 rng (seed);
    std::normal_distribution<float> gauss (0.0f, 1.0f);
    std::uniform_real_distribution<float> level (0.05f, 3.0f);
    std::uniform_int_distribution<int> length (20, 6000), gap (0, 3000);
    Stereo s { std::vector<float> (leadIn, 0.0f), std::vector<float> (leadIn, 0.0f) };
    while (s.size() < (size_t) (2.0 * fs))
    {
        const float a = level (rng);
        for (int i = length (rng); i > 0; --i)
        {
            s.left.push_back (a * gauss (rng));
            s.right.push_back (a * gauss (rng));
        }
        for (int i = gap (rng); i > 0; --i)
        {
            s.left.push_back (0.0f);
            s.right.push_back (0.0f);
        }
    }
    endInSilence (s);
    return s;
}

Stereo fromChannels (const std::vector<float>& left, const std::vector<float>& right)
{
    Stereo s { std::vector<float> (leadIn, 0.0f), std::vector<float> (leadIn, 0.0f) };
    s.left.insert (s.left.end(), left.begin(), left.end());
    s.right.insert (s.right.end(), right.begin(), right.end());
    endInSilence (s);
    return s;
}

Stereo whiteNoise (int samples, unsigned seed)
{
    return fromChannels (tl::test::whiteNoise (samples, 1.0f, seed), tl::test::whiteNoise (samples, 1.0f, seed + 1));
}

Stereo square (int period, float amplitude, int samples)
{
    std::vector<float> left;
    for (int i = 0; i < samples; ++i)
        left.push_back ((i % period) < (period + 1) / 2 ? amplitude : -amplitude);
    std::vector<float> right (left);
    for (auto& v : right)
        v = -v;
    return fromChannels (left, right);
}

// A sine of `period` samples starting at phaseDegrees; the right channel at half the level.
Stereo sine (double period, double phaseDegrees, float amplitude, int samples)
{
    std::vector<float> left, right;
    for (int i = 0; i < samples; ++i)
    {
        const float v = (float) (amplitude * std::sin (twoPi * i / period + phaseDegrees * pi / 180.0));
        left.push_back (v);
        right.push_back (0.5f * v);
    }
    return fromChannels (left, right);
}

// Sung vowels: a gliding pitch with vibrato, harmonics shaped by three formants, syllable
// envelopes and sibilant noise, driven 12 dB into a hard clip at full scale.
Stereo clippedVocal (double fs, int samples, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    auto formant = [] (double f, double centre, double width) { return 1.0 / (1.0 + std::pow ((f - centre) / width, 2.0)); };
    std::vector<float> left, right;
    double phase = 0.0, previousNoise = 0.0;
    for (int i = 0; i < samples; ++i)
    {
        const double t = i / fs;
        const double f0 = 160.0 + 60.0 * std::sin (twoPi * 0.7 * t) + 4.0 * std::sin (twoPi * 5.5 * t);
        phase += f0 / fs;
        double v = 0.0;
        for (int k = 1; k * f0 < 0.5 * fs; ++k)
        {
            const double f = k * f0;
            const double level = (formant (f, 700.0, 130.0) + 0.6 * formant (f, 1200.0, 150.0) + 0.3 * formant (f, 2600.0, 250.0) + 0.02) / k;
            v += level * std::sin (twoPi * k * phase);
        }
        const double syllable = std::pow (std::sin (pi * std::fmod (t * 3.0, 1.0)), 2.0);
        const double white = noise (rng);
        const double sibilant = (white - previousNoise) * (std::fmod (t * 3.0, 1.0) > 0.85 ? 0.5 : 0.0);
        previousNoise = white;
        const double x = 4.0 * (0.8 * syllable * v + sibilant);
        left.push_back ((float) std::clamp (x, -1.0, 1.0));
        right.push_back ((float) std::clamp (0.9 * x, -1.0, 1.0));
    }
    return fromChannels (left, right);
}

// Full-scale clicks alone, in pairs of either sign and in short runs, with gaps of 1 to 400 samples.
Stereo impulses (int samples, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_int_distribution<int> gap (1, 400), shape (0, 3);
    std::vector<float> left ((size_t) samples, 0.0f), right ((size_t) samples, 0.0f);
    for (int i = gap (rng); i + 3 < samples; i += gap (rng) + 3)
    {
        const float sign = (i % 2 == 0) ? 1.0f : -1.0f;
        switch (shape (rng))
        {
            case 0: left[(size_t) i] = sign; break;
            case 1: left[(size_t) i] = left[(size_t) i + 1] = sign; break;
            case 2: left[(size_t) i] = sign; left[(size_t) i + 1] = -sign; break;
            default: left[(size_t) i] = left[(size_t) i + 2] = sign; left[(size_t) i + 1] = -sign; break;
        }
        right[(size_t) i + 1] = -left[(size_t) i];
    }
    return fromChannels (left, right);
}
} // namespace

TEST (TruePeakLimiter, WindowAndDelayFollowTheSampleRate)
{
    struct Case
    {
        double fs;
        int window;
    };
    const Case cases[] = { { 44100.0, 132 }, { 48000.0, 144 }, { 96000.0, 288 }, { 22050.0, 66 }, { 100.0, 1 } };
    for (const auto& c : cases)
    {
        TruePeakLimiter limiter;
        limiter.prepare (c.fs);
        EXPECT_EQ (limiter.windowLength, c.window) << c.fs;
        EXPECT_EQ (limiter.delaySamples, c.window + 1) << c.fs;
    }
}

// Samples 0, 1, 1, 0 never exceed a ceiling of 1, yet the band-limited signal through them
// peaks between the 1s at about 1.27 (4 / pi for an ideal sinc), and the gain makes room for it.
TEST (TruePeakLimiter, GainMakesRoomForThePeakBetweenSamples)
{
    const tl::test::TruePeakMeter meter;
    for (double fs : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (fs);
        TruePeakLimiter limiter;
        limiter.prepare (fs);
        const int W = limiter.windowLength;
        std::vector<float> in (1200, 0.0f);
        in[1] = in[2] = 1.0f;
        const double truePeak = meter.peak (in);
        ASSERT_NEAR (truePeak, 4.0 / pi, 0.01);

        std::vector<float> outL (in.size()), gains (in.size());
        float maxReduction = 0.0f;
        for (size_t i = 0; i < in.size(); ++i)
        {
            float l = in[i], r = 0.0f;
            limiter.process (&l, &r, 1, 1.0f);
            outL[i] = l;
            gains[i] = limiter.gain;
            maxReduction = std::max (maxReduction, limiter.gainReductionDb);
        }
        // As much reduction as the peak needs, and at most 0.2 dB more.
        const double neededDb = 20.0 * std::log10 (truePeak);
        EXPECT_GE (maxReduction, neededDb - 0.01);
        EXPECT_LE (maxReduction, neededDb + 0.2);
        const float minimumGain = *std::min_element (gains.begin(), gains.end());
        EXPECT_NEAR (-20.0 * std::log10 (minimumGain), maxReduction, 1e-3);
        // Both 1s leave the delay at the lowest gain.
        EXPECT_EQ (outL[(size_t) (1 + W + 1)], minimumGain);
        EXPECT_EQ (outL[(size_t) (2 + W + 1)], minimumGain);
        EXPECT_LE (20.0 * std::log10 (meter.peak (outL)), 0.01);
    }
}

TEST (TruePeakLimiter, OffPassesTheSignalDelayedAfterAReset)
{
    for (double fs : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (fs);
        TruePeakLimiter limiter;
        limiter.prepare (fs);

        // Heavy reduction first, so the reset has state to clear.
        auto loud = randomBursts (fs, 11);
        runLimiter (limiter, loud, 0.25f);
        ASSERT_GT (limiter.gainReductionDb, 0.0f);
        limiter.reset();
        EXPECT_EQ (limiter.gainReductionDb, 0.0f);

        std::mt19937 rng (2);
        std::uniform_real_distribution<float> dist (-2.0f, 2.0f);
        Stereo in;
        for (int i = 0; i < 20000; ++i)
        {
            in.left.push_back (dist (rng));
            in.right.push_back (dist (rng));
        }
        auto out = in;
        runLimiter (limiter, out, 1000.0f, 100);
        const size_t d = (size_t) limiter.windowLength + 1;
        for (size_t i = 0; i < out.size(); ++i)
        {
            const float expectedL = i < d ? 0.0f : in.left[i - d];
            const float expectedR = i < d ? 0.0f : in.right[i - d];
            ASSERT_EQ (out.left[i], expectedL) << i;
            ASSERT_EQ (out.right[i], expectedR) << i;
        }
        EXPECT_EQ (limiter.gain, 1.0f);
        EXPECT_EQ (limiter.gainReductionDb, 0.0f);
    }
}

TEST (TruePeakLimiter, OffStillClipsBeyond1000)
{
    TruePeakLimiter limiter;
    limiter.prepare (48000.0);
    Stereo s { std::vector<float> (400, 0.0f), std::vector<float> (400, 0.0f) };
    s.left[10] = 5000.0f;
    s.right[10] = -5000.0f;
    runLimiter (limiter, s, 1000.0f);
    for (size_t i = 0; i < s.size(); ++i)
    {
        EXPECT_LE (std::abs (s.left[i]), 1000.0f);
        EXPECT_LE (std::abs (s.right[i]), 1000.0f);
    }
    EXPECT_NEAR (s.left[10 + 145], 1000.0f, 0.01f);
}

TEST (TruePeakLimiter, ChunkSizesDoNotChangeTheResult)
{
    TruePeakLimiter a, b;
    a.prepare (48000.0);
    b.prepare (48000.0);
    auto one = randomBursts (48000.0, 5);
    auto two = one;
    runLimiter (a, one, 0.5f, 256);

    std::mt19937 rng (9);
    std::uniform_int_distribution<int> chunk (0, 256);
    for (size_t offset = 0; offset < two.size();)
    {
        const int n = std::min (chunk (rng), (int) (two.size() - offset));
        b.process (two.left.data() + offset, two.right.data() + offset, n, 0.5f);
        offset += (size_t) n;
    }
    ASSERT_EQ (one.left, two.left);
    ASSERT_EQ (one.right, two.right);
}

// The interpolator's passes under heavy reduction, in the AVX2 form and the baseline's.
TEST (TruePeakLimiter, Avx2FormGivesBitIdenticalAudio)
{
    if (! wide::available())
        GTEST_SKIP() << "this processor has no AVX2";
    for (double fs : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (fs);
        Stereo outputs[2];
        for (int form = 0; form < 2; ++form)
        {
            wide::setEnabled (form == 1);
            TruePeakLimiter limiter;
            limiter.prepare (fs);
            outputs[form] = randomBursts (fs, 8);
            runLimiter (limiter, outputs[form], 0.7f, 100);
        }
        wide::setEnabled (true);
        ASSERT_EQ (outputs[0].left, outputs[1].left);
        ASSERT_EQ (outputs[0].right, outputs[1].right);
    }
}

// The clamp at the end is only a safety net: the gain alone already holds every sample, at
// every rate, so the estimate must arrive well before its samples leave the delay.
TEST (TruePeakLimiter, GainIsDownBeforeEachPeakLeavesTheDelay)
{
    const tl::test::TruePeakMeter meter;
    for (double fs : { 22050.0, 32000.0, 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (fs);
        TruePeakLimiter limiter;
        limiter.prepare (fs);
        const float ceiling = dbToGain (-1.0);
        const auto in = randomBursts (fs, 21);
        const size_t d = (size_t) limiter.delaySamples;
        double worst = 0.0;
        Stereo out { std::vector<float> (in.size()), std::vector<float> (in.size()) };
        for (size_t i = 0; i < in.size(); ++i)
        {
            float l = in.left[i], r = in.right[i];
            limiter.process (&l, &r, 1, ceiling);
            out.left[i] = l;
            out.right[i] = r;
            if (i >= d)
            {
                const double delayedPeak = std::max (std::abs (in.left[i - d]), std::abs (in.right[i - d]));
                worst = std::max (worst, delayedPeak * limiter.gain / ceiling);
            }
        }
        EXPECT_LE (worst, 1.0 + 1e-5);
        // Below 44.1 kHz the interpolator is shorter and sees less of the band near fs/2.
        EXPECT_LE (20.0 * std::log10 (meter.peak (out.left, out.right) / ceiling), fs < 44100.0 ? 0.5 : 0.1);
    }
}

TEST (TruePeakLimiter, ClickIsCaughtAheadAndReleasedOver80ms)
{
    constexpr double fs = 48000.0;
    TruePeakLimiter limiter;
    limiter.prepare (fs);
    const int W = limiter.windowLength;
    const float ceiling = 0.5f;
    const int clickAt = 1000;
    const int total = clickAt + 2 * W + 10000;
    std::vector<float> out ((size_t) total), gains ((size_t) total);
    for (int i = 0; i < total; ++i)
    {
        float l = i == clickAt ? 1.0f : 0.0f, r = 0.0f;
        limiter.process (&l, &r, 1, ceiling);
        out[(size_t) i] = l;
        gains[(size_t) i] = limiter.gain;
    }
    const int clickOut = clickAt + W + 1;
    // Falling as soon as the interpolator has seen the click, well before it leaves the delay.
    EXPECT_EQ (gains[(size_t) (clickAt + limiter.estimateDelay - 2)], 1.0f);
    EXPECT_LT (gains[(size_t) (clickAt + limiter.estimateDelay - 1)], 1.0f);
    EXPECT_LE (gains[(size_t) clickOut], ceiling + 1e-6f);
    EXPECT_NEAR (out[(size_t) clickOut], ceiling, 1e-6f);
    for (float v : out)
        ASSERT_LE (std::abs (v), ceiling);

    // Once the minimum and the average hold no reduction, the gain recovers with an 80-ms time constant.
    const int released = clickAt + limiter.estimateDelay + limiter.minimumSpan + limiter.averageLength + 2;
    const double before = 1.0 - gains[(size_t) released];
    const double after = 1.0 - gains[(size_t) (released + (int) (0.08 * fs))];
    ASSERT_GT (before, 0.1);
    EXPECT_NEAR (after / before, std::exp (-1.0), 2e-3);
}

// The true peak of the output, measured by the reference meter, stays within 0.1 dB of the
// ceiling at every ceiling, on material whose peaks between samples reach far beyond its
// samples: full-band noise, sines at a quarter and a sixth of the rate at every start phase,
// squares, clipped vocals and clicks. The one exception is the square of period 2, a tone at
// exactly fs/2: any change of gain on it moves energy past fs/2, so the reference meter's long
// filter rings at its onset and end; it stays within 0.3 dB (0.25 dB at 44.1 kHz).
class TruePeakCeiling : public ::testing::TestWithParam<double>
{
protected:
    struct Signal
    {
        std::string name;
        Stereo stereo;
        double allowedDb = 0.1;
    };

    static std::vector<Signal> signalsAt (double fs)
    {
        std::vector<Signal> signals;
        const int second = (int) fs;
        signals.push_back ({ "white noise", whiteNoise (second, 1) });
        signals.push_back ({ "noise bursts", randomBursts (fs, 2) });
        for (int step = 0; step < 12; ++step)
        {
            signals.push_back ({ "fs/4 sine at " + std::to_string (7.5 * step) + " degrees", sine (4.0, 7.5 * step, 1.0f, 2000) });
            signals.push_back ({ "fs/6 sine at " + std::to_string (5.0 * step) + " degrees", sine (6.0, 5.0 * step, 1.0f, 2000) });
        }
        for (int period : { 2, 3, 4, 5, 7, 10, 48, 480 })
            signals.push_back ({ "square, period " + std::to_string (period), square (period, 1.0f, 4000), period == 2 ? 0.3 : 0.1 });
        signals.push_back ({ "clipped vocal", clippedVocal (fs, second, 3) });
        signals.push_back ({ "impulses", impulses (second / 4, 4) });
        return signals;
    }
};

TEST_P (TruePeakCeiling, OutputTruePeakStaysAtTheCeiling)
{
    const double fs = GetParam();
    const tl::test::TruePeakMeter meter;
    const auto signals = signalsAt (fs);
    for (double ceilingDb : { -0.1, -0.5, -1.0, -2.0, -3.0, -4.5, -6.0 })
    {
        const float ceiling = dbToGain (ceilingDb);
        for (const auto& signal : signals)
        {
            SCOPED_TRACE (::testing::Message() << signal.name << ", ceiling " << ceilingDb << " dB");
            TruePeakLimiter limiter;
            limiter.prepare (fs);
            auto out = signal.stereo;
            runLimiter (limiter, out, ceiling);
            for (size_t i = 0; i < out.size(); ++i)
            {
                ASSERT_LE (std::abs (out.left[i]), ceiling) << i;
                ASSERT_LE (std::abs (out.right[i]), ceiling) << i;
            }
            const double overDb = 20.0 * std::log10 (meter.peak (out.left, out.right) / ceiling);
            EXPECT_LE (overDb, signal.allowedDb);
        }
    }
}

// Ten seconds of full-band noise hold peaks between samples rare enough to slip past a shorter run.
TEST_P (TruePeakCeiling, LongWhiteNoiseStaysAtTheCeiling)
{
    const double fs = GetParam();
    const float ceiling = dbToGain (-1.0);
    TruePeakLimiter limiter;
    limiter.prepare (fs);
    auto out = whiteNoise ((int) (10.0 * fs), 1);
    runLimiter (limiter, out, ceiling, 512);
    const double overDb = 20.0 * std::log10 (tl::test::TruePeakMeter().peak (out.left, out.right) / ceiling);
    EXPECT_LE (overDb, 0.1);
}

INSTANTIATE_TEST_SUITE_P (SampleRates, TruePeakCeiling, ::testing::Values (44100.0, 48000.0, 96000.0),
                          [] (const auto& info) { return std::to_string ((int) info.param); });

namespace
{
double shortTermLufs (const LoudnessMeter& meter)
{
    double sum = 0.0;
    for (double p : meter.blockPowers)
        sum += p;
    return 10.0 * std::log10 (sum / 30.0 + 1e-14) - 0.691;
}

void runMeter (LoudnessMeter& meter, const Stereo& s, unsigned chunkSeed)
{
    std::mt19937 rng (chunkSeed);
    std::uniform_int_distribution<int> chunk (1, 256);
    for (size_t offset = 0; offset < s.size();)
    {
        const int n = std::min (chunk (rng), (int) (s.size() - offset));
        meter.process (s.left.data() + offset, s.right.data() + offset, n);
        offset += (size_t) n;
    }
}

// BS.1770 K-weighting with its published 48 kHz coefficients, in double precision.
double referenceLufs (const Stereo& s, size_t from)
{
    double sum = 0.0;
    for (const auto* channel : { &s.left, &s.right })
    {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0, u1 = 0, u2 = 0, v1 = 0, v2 = 0;
        double power = 0.0;
        for (size_t i = 0; i < channel->size(); ++i)
        {
            const double x = (*channel)[i];
            const double y = 1.53512485958697 * x - 2.69169618940638 * x1 + 1.19839281085285 * x2
                             + 1.69065929318241 * y1 - 0.73248077421585 * y2;
            x2 = x1; x1 = x; y2 = y1; y1 = y;
            const double v = y - 2.0 * u1 + u2 + 1.99004745483398 * v1 - 0.99007225036621 * v2;
            u2 = u1; u1 = y; v2 = v1; v1 = v;
            if (i >= from)
                power += v * v;
        }
        sum += power / (double) (channel->size() - from);
    }
    return -0.691 + 10.0 * std::log10 (sum);
}

Stereo coloredNoise (int samples, float amplitude, bool pink, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    Stereo s;
    for (auto* channel : { &s.left, &s.right })
    {
        // Pink by Paul Kellet's filter of white noise.
        double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
        for (int i = 0; i < samples; ++i)
        {
            const double w = dist (rng);
            double v = w;
            if (pink)
            {
                b0 = 0.99886 * b0 + w * 0.0555179; b1 = 0.99332 * b1 + w * 0.0750759;
                b2 = 0.96900 * b2 + w * 0.1538520; b3 = 0.86650 * b3 + w * 0.3104856;
                b4 = 0.55000 * b4 + w * 0.5329522; b5 = -0.7616 * b5 - w * 0.0168980;
                v = (b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362) * 0.11;
                b6 = w * 0.115926;
            }
            channel->push_back ((float) (amplitude * v));
        }
    }
    return s;
}
} // namespace

TEST (LoudnessMeter, StartsAtTheFloorAfterAReset)
{
    LoudnessMeter meter;
    meter.prepare (48000.0);
    EXPECT_EQ (meter.blockLength, 4800);
    EXPECT_NEAR (shortTermLufs (meter), -140.691, 1e-3);

    auto s = coloredNoise (48000, 0.5f, false, 4);
    runMeter (meter, s, 1);
    EXPECT_GT (shortTermLufs (meter), -30.0);
    meter.reset();
    EXPECT_NEAR (shortTermLufs (meter), -140.691, 1e-3);
    EXPECT_EQ (meter.blockIndex, 0);
    EXPECT_EQ (meter.blockCount, 0);
}

TEST (LoudnessMeter, FullScaleSineReadsAboutMinusQuarterLufs)
{
    for (double fs : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (fs);
        LoudnessMeter meter;
        meter.prepare (fs);
        EXPECT_EQ (meter.blockLength, (int) std::floor (0.1 * fs));
        Stereo s;
        for (int i = 0; i < (int) (3.5 * fs); ++i)
        {
            s.left.push_back ((float) std::sin (twoPi * 1000.0 * i / fs));
            s.right.push_back (s.left.back());
        }
        runMeter (meter, s, 3);
        EXPECT_NEAR (shortTermLufs (meter), -0.25, 0.05);
    }
}

// The meter's shelf is the cookbook high shelf (slope 1) at 1681.97 Hz, +4 dB. BS.1770's own
// shelf has the same ends but a different transition: the cookbook one reads 0.26 dB lower at
// 1 kHz and 0.48 dB lower at 1.7 kHz, and the cookbook high-pass is normalised to unity where
// BS.1770's passes 0.04 dB more. White noise, whose power lies mostly above the transition,
// agrees within 0.1 LU; pink noise, with equal power per octave, reads about 0.12 LU low.
TEST (LoudnessMeter, NoiseAgreesWithReferenceKWeighting)
{
    struct Case
    {
        bool pink;
        float amplitude;
        double tolerance;
    };
    const Case cases[] = { { false, 1.0f, 0.1 }, { false, 0.05f, 0.1 }, { true, 1.0f, 0.15 }, { true, 0.1f, 0.15 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << (c.pink ? "pink" : "white") << " at " << c.amplitude);
        LoudnessMeter meter;
        meter.prepare (48000.0);
        // 3.5 s: the ring then holds exactly the last 3 s (samples 24000 onwards).
        auto s = coloredNoise (168000, c.amplitude, c.pink, 17);
        runMeter (meter, s, 8);
        const double reference = referenceLufs (s, 24000);
        EXPECT_NEAR (shortTermLufs (meter), reference, c.tolerance);
        EXPECT_LT (shortTermLufs (meter), reference); // the cookbook weighting never reads high
    }
}
