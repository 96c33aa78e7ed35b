#include "engine/dsp/ReverbCore.h"
#include "engine/dsp/SpaceMapping.h"
#include "engine/dsp/SpaceModule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

using namespace tl;

namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr int room = 0, plate = 1, hall = 2, slapChar = 3, dream = 4;

// Settings with every wet path silent and every colouring neutral; tests switch on what they measure.
Settings quietSpace (int character = plate)
{
    Settings s;
    s.spc_on = true;
    s.spc_char = character;
    s.spc_macro = 50.0f; // amount factor 1
    s.spc_rvb_mix = 0.0f;
    s.spc_rvb_pre = 0.0f;
    s.spc_rvb_duck = 0.0f;
    s.spc_dly_mix = 0.0f;
    s.spc_dly_fb = 0.0f;
    s.spc_dly_pp = false;
    s.spc_dly_duck = 0.0f;
    s.spc_tone = 0.0f;
    s.spc_width = 100.0f;
    s.spc_trim = 0.0f;
    return s;
}

Settings freeDelay (float ms, int character = plate)
{
    auto s = quietSpace (character);
    s.spc_dly_mix = 100.0f;
    s.spc_dly_sync = false;
    s.spc_dly_ms = ms;
    return s;
}

// The real module as the chain drives it: prepare, update, then chunks of at most 256 samples.
struct SpaceRig
{
    std::unique_ptr<SpaceModule> m = std::make_unique<SpaceModule>();

    explicit SpaceRig (const Settings& s, double fs = 48000.0, double bpm = 120.0)
    {
        m->prepare (fs);
        m->tempoBpm = bpm;
        m->update (s);
    }

    // Runs silence, so that the size glide from prepare has finished before a measurement.
    void settle (std::size_t samples)
    {
        std::vector<float> l (samples, 0.0f), r (samples, 0.0f);
        run (l, r);
    }

    // Processes in place; returns the largest reverb and delay peak reported over the chunks.
    std::pair<float, float> run (std::vector<float>& left, std::vector<float>& right)
    {
        float rp = 0.0f, dp = 0.0f;
        for (std::size_t pos = 0; pos < left.size(); pos += 256)
        {
            const int n = (int) std::min<std::size_t> (256, left.size() - pos);
            m->process (left.data() + pos, right.data() + pos, n);
            rp = std::max (rp, m->reverbPeak);
            dp = std::max (dp, m->delayPeak);
        }
        return { rp, dp };
    }
};

struct Wet
{
    std::vector<float> left, right;
};

// Output minus input for a stereo input, so the dry path drops out.
Wet wetOf (SpaceRig& rig, const std::vector<float>& inL, const std::vector<float>& inR)
{
    Wet w { inL, inR };
    rig.run (w.left, w.right);
    for (std::size_t i = 0; i < inL.size(); ++i)
    {
        w.left[i] -= inL[i];
        w.right[i] -= inR[i];
    }
    return w;
}

std::vector<float> impulse (std::size_t length, float height = 1.0f)
{
    std::vector<float> v (length, 0.0f);
    v[0] = height;
    return v;
}

// Centre of mass of |x| over [from, to): the arrival time of an interpolated pulse.
double centroid (const std::vector<float>& x, std::size_t from, std::size_t to)
{
    double sum = 0.0, weighted = 0.0;
    for (std::size_t i = from; i < to && i < x.size(); ++i)
    {
        sum += std::abs (x[i]);
        weighted += std::abs (x[i]) * (double) i;
    }
    return sum > 0.0 ? weighted / sum : -1.0;
}

double sumOf (const std::vector<float>& x, std::size_t from, std::size_t to)
{
    double s = 0.0;
    for (std::size_t i = from; i < to && i < x.size(); ++i)
        s += x[i];
    return s;
}

double energyOf (const std::vector<float>& x, std::size_t from, std::size_t to)
{
    double s = 0.0;
    for (std::size_t i = from; i < to && i < x.size(); ++i)
        s += (double) x[i] * x[i];
    return s;
}

std::vector<float> noise (std::size_t length, float amplitude, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    std::vector<float> v (length);
    for (auto& s : v)
        s = dist (rng);
    return v;
}

std::ptrdiff_t firstNonZero (const std::vector<float>& x)
{
    for (std::size_t i = 0; i < x.size(); ++i)
        if (x[i] != 0.0f)
            return (std::ptrdiff_t) i;
    return -1;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Delay time mapping

struct DelayTimeCase
{
    const char* what;
    int character;
    bool sync;
    int rate;
    float ms;
    double bpm;
    double seconds;
};

TEST (SpaceMapping, ResolveDelayTimeAtTemposAndLimits)
{
    const DelayTimeCase cases[] = {
        { "1/8D at 120", plate, true, 6, 375.0f, 120.0, 0.375 },
        { "1/16T at 120", plate, true, 1, 375.0f, 120.0, 1.0 / 12.0 },
        { "1/32 at 399", plate, true, 0, 375.0f, 399.0, 0.125 * 60.0 / 399.0 },
        { "1/2D at 100", hall, true, 12, 375.0f, 100.0, 1.8 },
        { "1/1 at 60 is limited", plate, true, 13, 375.0f, 60.0, 2.5 },
        { "free 1 ms stays", plate, false, 6, 1.0f, 120.0, 0.001 },
        { "free 2000 ms", room, false, 6, 2000.0f, 120.0, 2.0 },
        { "free ignores tempo", room, false, 13, 500.0f, 30.0, 0.5 },
        { "slap synced", slapChar, true, 13, 375.0f, 60.0, 0.08 },
        { "slap free", slapChar, false, 6, 2000.0f, 120.0, 0.08 },
        { "dream at 120", dream, false, 0, 2000.0f, 120.0, 0.75 },
        { "dream at 30 is limited", dream, true, 0, 375.0f, 30.0, 2.5 },
        { "dream at 399", dream, true, 13, 375.0f, 399.0, 90.0 / 399.0 },
        { "character above range is Dream", 9, true, 0, 375.0f, 120.0, 0.75 },
        { "character below range is Room", -3, false, 6, 500.0f, 120.0, 0.5 },
        { "rate above range is 1/1", plate, true, 40, 375.0f, 240.0, 1.0 },
        { "rate below range is 1/32", plate, true, -2, 375.0f, 120.0, 0.0625 },
    };

    for (const auto& c : cases)
    {
        Settings s;
        s.spc_char = c.character;
        s.spc_dly_sync = c.sync;
        s.spc_dly_rate = c.rate;
        s.spc_dly_ms = c.ms;
        EXPECT_NEAR (resolveDelayTime (s, c.bpm), c.seconds, 1e-9) << c.what;
    }
}

TEST (SpaceMapping, DegenerateTempoStaysInsideTheLimits)
{
    Settings s;
    s.spc_dly_sync = true;
    for (double bpm : { 0.0, -120.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
        for (int character : { plate, dream })
        {
            s.spc_char = character;
            const double t = resolveDelayTime (s, bpm);
            EXPECT_TRUE (std::isfinite (t)) << bpm;
            EXPECT_GE (t, 0.001) << bpm;
            EXPECT_LE (t, 2.5) << bpm;
        }
}

// ---------------------------------------------------------------------------------------------
// Building blocks

TEST (SpaceBlocks, AllpassKeepsTheEnergyOfAnImpulse)
{
    Allpass ap;
    ap.prepare (7, 0.62f);
    double energy = 0.0;
    for (int i = 0; i < 2000; ++i)
    {
        const float y = ap.process (i == 0 ? 1.0f : 0.0f);
        energy += (double) y * y;
    }
    EXPECT_NEAR (energy, 1.0, 1e-5);

    // The first output is the direct path, -gain; the first echo comes one length later.
    Allpass again;
    again.prepare (7, 0.62f);
    EXPECT_FLOAT_EQ (again.process (1.0f), -0.62f);
    for (int i = 1; i < 7; ++i)
        EXPECT_EQ (again.process (0.0f), 0.0f);
    EXPECT_FLOAT_EQ (again.process (0.0f), 1.0f - 0.62f * 0.62f);
}

TEST (SpaceBlocks, FractionalReadLimitsAndPushOrder)
{
    DelayLine d;
    d.prepare (16); // mask 15: distances are limited to 13
    for (int i = 1; i <= 16; ++i)
        d.push ((float) i);
    EXPECT_EQ (d.readFractional (13.0f), 3.0f);
    EXPECT_EQ (d.readFractional (100.0f), 3.0f);
    EXPECT_EQ (d.readFractional (std::numeric_limits<float>::quiet_NaN()), 16.0f);
    EXPECT_FLOAT_EQ (d.readFractional (0.25f), 15.75f);

    // Read before the push, a distance of D is a delay of D + 1 samples.
    DelayLine e;
    e.prepare (64);
    std::vector<float> out;
    for (int i = 0; i < 20; ++i)
    {
        out.push_back (e.readFractional (4.0f));
        e.push (i == 0 ? 1.0f : 0.0f);
    }
    EXPECT_EQ (out[5], 1.0f);
    EXPECT_EQ (sumOf (out, 0, out.size()), 1.0);
}

// ---------------------------------------------------------------------------------------------
// Reverb

struct ReverbTimeCase
{
    int character;
    float time;
    float decay;
};

TEST (SpaceReverb, DecayTimeFollowsCharacterAndLimits)
{
    const ReverbTimeCase cases[] = {
        { dream, 8.0f, 12.0f }, // 19.2 s is limited
        { room, 0.2f, 0.2f },   // 0.09 s is raised
        { hall, 2.0f, 3.0f },
        { room, 1.0f, 0.45f },
        { plate, 1.8f, 1.8f },
    };
    for (const auto& c : cases)
    {
        auto s = quietSpace (c.character);
        s.spc_rvb_time = c.time;
        SpaceRig rig (s);
        EXPECT_NEAR (rig.m->reverb.decayTime, c.decay, 1e-6f) << c.character << " " << c.time;
    }
}

// T60 from the Schroeder energy decay of the module's reverb impulse response (-5 .. -35 dB).
double measuredT60 (int character, float time, double fs)
{
    auto s = quietSpace (character);
    s.spc_rvb_mix = 100.0f;
    s.spc_rvb_time = time;
    SpaceRig rig (s, fs);
    rig.settle ((std::size_t) (0.2 * fs));

    const double expected = std::clamp (time * spaceCharacterTable[character].timeScale, 0.2f, 12.0f);
    const auto length = (std::size_t) (2.2 * expected * fs);
    const auto w = wetOf (rig, impulse (length), impulse (length));

    // The damping and the interpolated reads shorten the highs on purpose; the setting is the
    // decay of the low band, so measure below 300 Hz.
    Biquad band[2][2];
    for (auto& ch : band)
        for (auto& f : ch)
            makeLowPass (f, 300.0, 0.7071, fs);
    std::vector<double> power (length);
    for (std::size_t i = 0; i < length; ++i)
    {
        const float l = band[0][1].process (band[0][0].process (w.left[i]));
        const float r = band[1][1].process (band[1][0].process (w.right[i]));
        power[i] = (double) l * l + (double) r * r;
    }

    std::vector<double> edc (length);
    double acc = 0.0;
    for (std::size_t i = length; i-- > 0;)
    {
        acc += power[i];
        edc[i] = acc;
    }
    const double total = edc[0];
    double t5 = -1.0, t35 = -1.0;
    for (std::size_t i = 0; i < length; ++i)
    {
        const double db = 10.0 * std::log10 (edc[i] / total);
        if (t5 < 0.0 && db <= -5.0)
            t5 = (double) i / fs;
        if (t35 < 0.0 && db <= -35.0)
        {
            t35 = (double) i / fs;
            break;
        }
    }
    return t35 > t5 && t5 >= 0.0 ? (t35 - t5) * 2.0 : -1.0;
}

TEST (SpaceReverb, MeasuredDecayMatchesItsSetting)
{
    struct Case { int character; float time; double fs; };
    const Case cases[] = {
        { room, 2.0f, 48000.0 },  // 0.9 s
        { plate, 2.0f, 48000.0 }, // 2.0 s
        { hall, 1.2f, 44100.0 },  // 1.8 s
        { plate, 1.0f, 96000.0 },
    };
    for (const auto& c : cases)
    {
        const double expected = c.time * spaceCharacterTable[c.character].timeScale;
        const double t60 = measuredT60 (c.character, c.time, c.fs);
        EXPECT_NEAR (t60, expected, 0.08 * expected) << "character " << c.character << " at " << c.fs;
    }
}

TEST (SpaceReverb, PreDelayShiftsTheOnsetExactly)
{
    // Room has no modulation, so the two responses are the same but for the shift.
    auto s = quietSpace (room);
    s.spc_rvb_mix = 100.0f;
    SpaceRig direct (s);
    s.spc_rvb_pre = 100.0f;
    SpaceRig delayed (s);
    direct.settle (9600);
    delayed.settle (9600);

    const std::size_t length = 12000;
    const auto a = wetOf (direct, impulse (length), impulse (length));
    const auto b = wetOf (delayed, impulse (length), impulse (length));

    const auto onsetA = firstNonZero (a.left), onsetB = firstNonZero (b.left);
    ASSERT_GT (onsetA, 0);
    EXPECT_EQ (onsetB - onsetA, 4800);
    for (std::size_t i = (std::size_t) onsetA; i + 4800 < length; i += 97)
        EXPECT_NEAR (b.left[i + 4800], a.left[i], 1e-6f);
}

// ---------------------------------------------------------------------------------------------
// Delay

TEST (SpaceDelay, FirstEchoArrivesAtTheResolvedTime)
{
    struct Case { const char* what; Settings s; double fs; double bpm; };
    auto synced = [] (int rate, int character = plate)
    {
        auto s = freeDelay (375.0f, character);
        s.spc_dly_sync = true;
        s.spc_dly_rate = rate;
        return s;
    };
    const Case cases[] = {
        { "1/8D at 120", synced (6), 48000.0, 120.0 },
        { "1/4 at 90", synced (8), 48000.0, 90.0 },
        { "1/16 at 140, 44.1 kHz", synced (2), 44100.0, 140.0 },
        { "free 250 ms, 96 kHz", freeDelay (250.0f), 96000.0, 120.0 },
        { "Dream dotted quarter at 100", synced (0, dream), 48000.0, 100.0 },
    };

    for (const auto& c : cases)
    {
        SpaceRig rig (c.s, c.fs, c.bpm);
        const double seconds = resolveDelayTime (c.s, c.bpm);
        const double resolved = seconds * c.fs;
        const auto length = (std::size_t) (resolved * 1.5) + 512;

        std::vector<float> wl = impulse (length), wr = impulse (length);
        const auto peaks = rig.run (wl, wr);
        wl[0] -= 1.0f;
        wr[0] -= 1.0f;

        // The read comes before the write (one sample), and the ±0.4 ms vibrato of a fresh module
        // sits at the phase it reached by the echo.
        const double vibrato = std::sin (twoPi * 0.6 * (resolved + 1.0) / c.fs) * 0.0004 * c.fs;
        const double expected = resolved + 1.0 + vibrato;

        EXPECT_NEAR (centroid (wl, 1, length), expected, 0.25) << c.what;
        EXPECT_NEAR (centroid (wr, 1, length), expected, 0.25) << c.what;
        // One echo at unit level, give or take the vibrato moving between the two taps and the
        // float resolution of a distance of tens of thousands of samples.
        EXPECT_NEAR (sumOf (wl, 1, length), 1.0, 6e-3) << c.what;

        const float echoPeak = *std::max_element (wl.begin(), wl.end());
        EXPECT_NEAR (peaks.second, echoPeak, 1e-6f) << c.what;
        EXPECT_EQ (peaks.first, 0.0f) << c.what;
    }
}

TEST (SpaceDelay, PingPongAlternatesAndStartsLeft)
{
    auto s = freeDelay (100.0f);
    s.spc_dly_fb = 60.0f;
    s.spc_dly_pp = true;
    SpaceRig rig (s);
    const std::size_t length = 24000;
    const auto w = wetOf (rig, impulse (length), impulse (length, 0.0f)); // input on the left only

    const std::size_t t = 4800, half = 2000;
    const double l1 = energyOf (w.left, t - half, t + half), r1 = energyOf (w.right, t - half, t + half);
    const double l2 = energyOf (w.left, 2 * t - half, 2 * t + half), r2 = energyOf (w.right, 2 * t - half, 2 * t + half);
    const double l3 = energyOf (w.left, 3 * t - half, 3 * t + half), r3 = energyOf (w.right, 3 * t - half, 3 * t + half);

    EXPECT_GT (l1, 0.1);     // mono half of the left impulse, squared and spread
    EXPECT_EQ (r1, 0.0);     // nothing enters the right line directly
    EXPECT_GT (r2, 1e-3);
    EXPECT_LT (l2, 1e-12);
    EXPECT_GT (l3, 1e-5);
    EXPECT_LT (r3, 1e-12);
}

TEST (SpaceDelay, StereoRoutingKeepsChannelsApart)
{
    auto s = freeDelay (50.0f);
    s.spc_dly_fb = 60.0f;
    SpaceRig rig (s);
    const std::size_t length = 20000;
    const auto w = wetOf (rig, impulse (length), impulse (length, 0.0f));
    EXPECT_GT (energyOf (w.left, 1, length), 0.5);
    EXPECT_EQ (energyOf (w.right, 0, length), 0.0);
}

TEST (SpaceDelay, SlapIsShortMonoAndBarelyFedBack)
{
    auto s = freeDelay (900.0f, slapChar);
    s.spc_dly_sync = true;
    s.spc_dly_rate = 13;
    s.spc_dly_fb = 95.0f;
    s.spc_dly_pp = true;
    SpaceRig rig (s);
    EXPECT_FLOAT_EQ (rig.m->feedback, 0.1f);
    EXPECT_FALSE (rig.m->pingPong);

    const std::size_t length = 12000;
    const auto w = wetOf (rig, impulse (length), impulse (length, 0.0f));
    const double echo = 0.08 * 48000.0 + 1.0;
    const double vibrato = std::sin (twoPi * 0.6 * (echo) / 48000.0) * 0.0004 * 48000.0;

    for (std::size_t i = 0; i < length; ++i)
        ASSERT_EQ (w.left[i], w.right[i]) << i; // both lines carry the same mono signal
    EXPECT_NEAR (centroid (w.left, 1, 5000), echo + vibrato, 0.25);
    EXPECT_NEAR (sumOf (w.left, 1, 5000), 0.5 * 1.6, 3e-3); // mono half, Slap's delay level 1.6

    // The second repeat is the 10 % feedback through the filters: at least 20 dB down.
    const double first = energyOf (w.left, 1, 5000), second = energyOf (w.left, 5000, 9000);
    EXPECT_GT (second, 0.0);
    EXPECT_LT (second, first * 0.01);
}

TEST (SpaceDelay, TempoChangeGlidesWithItsTimeConstant)
{
    auto s = freeDelay (375.0f);
    s.spc_dly_sync = true;
    s.spc_dly_rate = 8; // quarter
    SpaceRig rig (s, 48000.0, 120.0);
    std::vector<float> l (256, 0.0f), r (256, 0.0f);
    rig.run (l, r);
    EXPECT_FLOAT_EQ (rig.m->delayCurrent, 24000.0f);

    rig.m->tempoBpm = 60.0;
    rig.m->update (s);
    float largestStep = 0.0f, previous = rig.m->delayCurrent;
    for (int i = 0; i < 3840; ++i) // 80 ms, one sample per call to see every step
    {
        float a = 0.0f, b = 0.0f;
        rig.m->process (&a, &b, 1);
        largestStep = std::max (largestStep, rig.m->delayCurrent - previous);
        previous = rig.m->delayCurrent;
    }
    const double expected = 48000.0 - 24000.0 * std::exp (-1.0);
    EXPECT_NEAR (rig.m->delayCurrent, expected, 5.0);
    EXPECT_LT (largestStep, 24000.0f / 3840.0f * 1.001f); // never more than the one-pole's first step
}

// ---------------------------------------------------------------------------------------------
// Ducking, tone, width, amount and trim

TEST (SpaceDucking, DepthFollowsTheDryLevel)
{
    struct Case { float levelDb, reverbDuck, delayDuck, duckDb, delayChangeDb; };
    const Case cases[] = {
        { -60.0f, 100.0f, 100.0f, 0.0f, 0.0f },    // below -50 dBFS: no ducking
        { -35.0f, 100.0f, 100.0f, 9.0f, -9.0f },   // half way
        { -15.0f, 100.0f, 100.0f, 18.0f, -18.0f }, // above -20 dBFS: full depth
        { -15.0f, 100.0f, 0.0f, 18.0f, 0.0f },     // reverb ducking leaves the delay alone
        { -15.0f, 0.0f, 50.0f, 9.0f, -9.0f },
    };

    const std::size_t length = 48000;
    for (const auto& c : cases)
    {
        const float x = std::pow (10.0f, c.levelDb / 20.0f);
        auto measure = [&] (float reverbDuck, float delayDuck, float& duckDb)
        {
            auto s = freeDelay (100.0f);
            s.spc_rvb_duck = reverbDuck;
            s.spc_dly_duck = delayDuck;
            SpaceRig rig (s);
            const std::vector<float> dc (length, x);
            const auto w = wetOf (rig, dc, dc);
            duckDb = rig.m->duckDb;
            return (double) w.left.back();
        };
        float duckDb = 0.0f, plainDuck = 0.0f;
        const double ducked = measure (c.reverbDuck, c.delayDuck, duckDb);
        const double plain = measure (0.0f, 0.0f, plainDuck);

        EXPECT_NEAR (duckDb, c.duckDb, 0.01f) << c.levelDb;
        EXPECT_EQ (plainDuck, 0.0f);
        EXPECT_NEAR (plain, x, 1e-3 * x) << c.levelDb; // the echo of the DC, at unit level
        EXPECT_NEAR (20.0 * std::log10 (ducked / plain), c.delayChangeDb, 0.02) << c.levelDb;
    }
}

TEST (SpaceTone, TiltShapesOnlyTheWetSound)
{
    struct Case { float tone; double hz; double gainDb; };
    const Case cases[] = {
        { -100.0f, 60.0, 6.0 },    // dark: low shelf up
        { -100.0f, 12000.0, -6.0 }, // dark: high shelf down
        { 100.0f, 60.0, -6.0 },
        { 100.0f, 12000.0, 6.0 },
    };
    const std::size_t length = 24000, from = 12000;
    for (const auto& c : cases)
    {
        std::vector<float> sine (length);
        for (std::size_t i = 0; i < length; ++i)
            sine[i] = 0.25f * (float) std::sin (twoPi * c.hz * (double) i / 48000.0);

        auto wetEnergy = [&] (float tone)
        {
            auto s = freeDelay (20.0f);
            s.spc_tone = tone;
            SpaceRig rig (s);
            return energyOf (wetOf (rig, sine, sine).left, from, length);
        };
        const double db = 10.0 * std::log10 (wetEnergy (c.tone) / wetEnergy (0.0f));
        EXPECT_NEAR (db, c.gainDb, 0.6) << c.tone << " at " << c.hz;
    }

    // With the wet paths silent a full tilt leaves the signal untouched.
    auto s = quietSpace();
    s.spc_tone = -100.0f;
    SpaceRig rig (s);
    auto l = noise (4096, 0.5f, 3), r = noise (4096, 0.5f, 4);
    const auto w = wetOf (rig, l, r);
    EXPECT_EQ (energyOf (w.left, 0, 4096) + energyOf (w.right, 0, 4096), 0.0);
}

TEST (SpaceWidth, ZeroIsMonoAndMaximumWidensTheSide)
{
    struct Case { float width; double left, right; };
    const Case cases[] = {
        { 0.0f, 0.5, 0.5 },
        { -40.0f, 0.5, 0.5 },
        { 100.0f, 1.0, 0.0 },
        { 150.0f, 1.25, -0.25 },
        { 400.0f, 1.25, -0.25 },
    };
    const std::size_t length = 6000; // echo at 50 ms, after the 20 ms width ramp
    for (const auto& c : cases)
    {
        auto s = freeDelay (50.0f);
        s.spc_width = c.width;
        SpaceRig rig (s);
        const auto w = wetOf (rig, impulse (length), impulse (length, 0.0f));
        EXPECT_NEAR (sumOf (w.left, 1, length), c.left, 4e-3) << c.width;
        EXPECT_NEAR (sumOf (w.right, 1, length), c.right, 4e-3) << c.width;
        EXPECT_NEAR (sumOf (w.left, 1, length) + sumOf (w.right, 1, length), 1.0, 4e-3) << c.width; // mid kept
    }

    // Width 0 on a full stereo mix of reverb and ping-pong delay: the wet sound is mono.
    auto s = freeDelay (30.0f);
    s.spc_rvb_mix = 100.0f;
    s.spc_dly_pp = true;
    s.spc_dly_fb = 50.0f;
    s.spc_width = 0.0f;
    SpaceRig rig (s);
    auto l = noise (24000, 0.3f, 1), r = noise (24000, 0.3f, 2);
    const auto w = wetOf (rig, l, r);
    double sideEnergy = 0.0;
    for (std::size_t i = 2000; i < l.size(); ++i)
        sideEnergy += std::pow ((double) w.left[i] - w.right[i], 2.0);
    EXPECT_LT (sideEnergy, 1e-8 * energyOf (w.left, 2000, l.size()));
    EXPECT_GT (energyOf (w.left, 2000, l.size()), 1.0);
}

TEST (SpaceLevels, AmountZeroLeavesTheTrimmedDry)
{
    auto s = freeDelay (20.0f);
    s.spc_rvb_mix = 100.0f;
    s.spc_dly_fb = 80.0f;
    s.spc_macro = 0.0f;
    s.spc_trim = 6.0f;
    SpaceRig rig (s);
    const auto l = noise (9600, 0.5f, 5), r = noise (9600, 0.5f, 6);
    auto outL = l, outR = r;
    const auto peaks = rig.run (outL, outR);
    const float g = std::pow (10.0f, 6.0f / 20.0f);
    for (std::size_t i = 960; i < l.size(); ++i) // after the 20 ms trim ramp
    {
        ASSERT_NEAR (outL[i], l[i] * g, 1e-6f) << i;
        ASSERT_NEAR (outR[i], r[i] * g, 1e-6f) << i;
    }
    EXPECT_EQ (peaks.first, 0.0f);
    EXPECT_EQ (peaks.second, 0.0f);
}

// ---------------------------------------------------------------------------------------------
// On/off and long runs

TEST (SpaceOnOff, RestingOffIsExactPassThroughAndOnStartsClean)
{
    auto s = freeDelay (300.0f, hall);
    s.spc_rvb_mix = 100.0f;
    s.spc_rvb_time = 6.0f;
    s.spc_dly_fb = 90.0f;
    SpaceRig rig (s);

    auto l = noise (24000, 0.5f, 7), r = noise (24000, 0.5f, 8);
    rig.run (l, r);
    std::vector<float> quietL (4800, 0.0f), quietR (4800, 0.0f);
    rig.run (quietL, quietR);
    ASSERT_GT (energyOf (quietL, 0, quietL.size()), 1e-3); // a long tail is ringing

    s.spc_on = false;
    rig.m->update (s);
    std::vector<float> fadeL (1536, 0.0f), fadeR (1536, 0.0f); // 30 ms fade and a little more
    rig.run (fadeL, fadeR);

    const auto inL = noise (4096, 0.8f, 9), inR = noise (4096, 0.8f, 10);
    auto outL = inL, outR = inR;
    rig.run (outL, outR);
    EXPECT_EQ (outL, inL);
    EXPECT_EQ (outR, inR);
    EXPECT_EQ (rig.m->reverbPeak, 0.0f);
    EXPECT_EQ (rig.m->delayPeak, 0.0f);
    EXPECT_EQ (rig.m->duckDb, 0.0f);

    // Back on into silence: nothing of the old tail or the old echoes comes back.
    s.spc_on = true;
    rig.m->update (s);
    std::vector<float> afterL (48000, 0.0f), afterR (48000, 0.0f);
    rig.run (afterL, afterR);
    EXPECT_EQ (energyOf (afterL, 0, afterL.size()) + energyOf (afterR, 0, afterR.size()), 0.0);
}

TEST (SpaceOnOff, SwitchingOffFadesOverThirtyMilliseconds)
{
    auto s = quietSpace();
    s.spc_trim = -12.0f;
    SpaceRig rig (s);
    std::vector<float> l (1024, 0.5f), r (1024, 0.5f);
    rig.run (l, r);
    EXPECT_NEAR (l.back(), 0.5f * std::pow (10.0f, -0.6f), 1e-6f);

    s.spc_on = false;
    rig.m->update (s);
    std::vector<float> fl (1440, 0.5f), fr (1440, 0.5f);
    rig.run (fl, fr);
    for (std::size_t i = 1; i < fl.size(); ++i)
        ASSERT_GE (fl[i], fl[i - 1]) << i; // a steady fade back to the dry level
    EXPECT_LT (fl[700], 0.49f);
    EXPECT_EQ (fl.back(), 0.5f); // the ramp lands on 0 exactly at 1440 samples
}

TEST (SpaceStability, StaysFiniteAtFullFeedbackForALongRun)
{
    struct Case { const char* what; int character; bool pingPong; float ms; };
    const Case cases[] = {
        { "Dream", dream, false, 375.0f },
        { "Plate ping-pong", plate, true, 120.0f },
        { "Room 1 ms", room, false, 1.0f },
    };
    for (const auto& c : cases)
    {
        auto s = freeDelay (c.ms, c.character);
        s.spc_macro = 100.0f;
        s.spc_rvb_mix = 100.0f;
        s.spc_rvb_time = 8.0f;
        s.spc_dly_fb = 95.0f;
        s.spc_dly_pp = c.pingPong;
        s.spc_tone = 100.0f;
        s.spc_width = 150.0f;
        s.spc_trim = 12.0f;
        SpaceRig rig (s);

        const auto l = noise (48000, 1.0f, 11), r = noise (48000, 1.0f, 12);
        float largest = 0.0f;
        bool finite = true;
        for (int second = 0; second < 60; ++second)
        {
            auto bl = l, br = r;
            rig.run (bl, br);
            for (std::size_t i = 0; i < bl.size(); ++i)
            {
                finite = finite && std::isfinite (bl[i]) && std::isfinite (br[i]);
                largest = std::max (largest, std::max (std::abs (bl[i]), std::abs (br[i])));
            }
        }
        EXPECT_TRUE (finite) << c.what;
        EXPECT_LT (largest, 200.0f) << c.what;
        EXPECT_GT (largest, 1.0f) << c.what;
        EXPECT_TRUE (std::isfinite (rig.m->feedbackLeft) && std::abs (rig.m->feedbackLeft) < 1.0f) << c.what;
    }
}

// The feedback delay takes a faster path when every read of a chunk lies behind the chunk's
// first write. Chunks of 256 and of 64 samples (multiples of the 8-sample ducking step, so
// nothing else depends on the chunking) put short delays on both paths: the output must be
// the same to the bit, with feedback, ping-pong, slap, ducking and reverb all running.
TEST (SpaceModule, ChunkingDoesNotChangeTheFeedbackDelay)
{
    struct Case { const char* name; int character; float ms; bool pingPong; };
    const Case cases[] = {
        { "2 ms, shorter than a 256 chunk", plate, 2.0f, false },
        { "4 ms ping-pong", dream, 4.0f, true },
        { "1 ms, shorter than both", room, 1.0f, false },
        { "slap", slapChar, 375.0f, false },
    };
    std::mt19937 rng (11);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    std::vector<float> inL (256 * 180), inR (256 * 180); // whole chunks of both sizes
    for (std::size_t i = 0; i < inL.size(); ++i)
    {
        const float gate = (i / 4800) % 2 == 0 ? 1.0f : 0.01f; // bursts, so ducking moves
        inL[i] = gate * dist (rng);
        inR[i] = gate * dist (rng);
    }
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto s = freeDelay (c.ms, c.character);
        s.spc_dly_fb = 80.0f;
        s.spc_dly_pp = c.pingPong;
        s.spc_dly_duck = 50.0f;
        s.spc_rvb_mix = 30.0f;
        s.spc_tone = -40.0f;

        std::vector<float> outs[2][2];
        const int chunks[2] = { 256, 64 };
        for (int k = 0; k < 2; ++k)
        {
            SpaceRig rig (s);
            outs[k][0] = inL;
            outs[k][1] = inR;
            for (std::size_t pos = 0; pos < inL.size(); pos += (std::size_t) chunks[k])
                rig.m->process (outs[k][0].data() + pos, outs[k][1].data() + pos, chunks[k]);
        }
        float wetPeak = 0.0f;
        for (std::size_t i = 0; i < inL.size(); ++i)
        {
            ASSERT_EQ (outs[0][0][i], outs[1][0][i]) << "left " << i;
            ASSERT_EQ (outs[0][1][i], outs[1][1][i]) << "right " << i;
            wetPeak = std::max (wetPeak, std::abs (outs[0][0][i] - inL[i]));
        }
        EXPECT_GT (wetPeak, 0.05f); // the delay was really heard
    }
}
