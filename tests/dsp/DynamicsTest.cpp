#include "tests/support/Signals.h"
#include "engine/dsp/DynamicsCurve.h"
#include "engine/dsp/DynamicsModule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <tuple>
#include <utility>
#include <vector>

using namespace tl;

namespace
{
constexpr double fs = 48000.0;
constexpr double twoPi = 6.283185307179586;
constexpr int lookaheadAt48k = 96;

float dbToAmp (double db) { return (float) std::pow (10.0, db / 20.0); }
double ampToDb (double a) { return 20.0 * std::log10 (std::max (1.0e-12, std::abs (a))); }

// Everything but the stage under test out of the way: compressor threshold at -4 dBFS with no
// make-up, no colour, no de-esser, no gate.
Settings neutralSettings()
{
    Settings s;
    s.dyn_macro = 0.0f;
    s.dyn_color = 0.0f;
    s.dyn_deess = 0.0f;
    s.dyn_gate_thr = -80.0f;
    return s;
}

std::vector<float> constant (int n, float v) { return std::vector<float> ((size_t) n, v); }

std::vector<float> sine (int n, double hz, float amplitude)
{
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = amplitude * (float) std::sin (twoPi * hz * i / fs);
    return x;
}

std::vector<float> noise (int n, float amplitude, unsigned seed) { return tl::test::whiteNoise (n, amplitude, seed); }

double peakOf (const std::vector<float>& x, size_t from, size_t to)
{
    double p = 0.0;
    for (size_t i = from; i < to; ++i)
        p = std::max (p, (double) std::abs (x[i]));
    return p;
}

// A module driven the way the chain drives it: prepare, update, then chunks.
struct Rig
{
    DynamicsModule module;
    Settings settings = neutralSettings();
    std::vector<float> outL, outR, dryL, dryR;
    float maxReductionDb = 0.0f, maxDeEssDb = 0.0f;
    bool gateEverClosed = false;

    explicit Rig (const Settings& s = neutralSettings()) : settings (s) {}

    void start()
    {
        module.prepare (fs);
        module.update (settings);
    }

    void change (const Settings& s)
    {
        settings = s;
        module.update (settings);
    }

    // Appends the processed signal to outL/outR; afterChunk runs after every chunk.
    template <typename AfterChunk>
    void run (const std::vector<float>& left, const std::vector<float>& right, int chunk, AfterChunk&& afterChunk)
    {
        float l[256], r[256], dl[256], dr[256];
        for (size_t pos = 0; pos < left.size(); pos += (size_t) chunk)
        {
            const int n = (int) std::min ((size_t) chunk, left.size() - pos);
            std::copy (left.begin() + (std::ptrdiff_t) pos, left.begin() + (std::ptrdiff_t) pos + n, l);
            std::copy (right.begin() + (std::ptrdiff_t) pos, right.begin() + (std::ptrdiff_t) pos + n, r);
            module.update (settings);
            module.process (l, r, dl, dr, n);
            outL.insert (outL.end(), l, l + n);
            outR.insert (outR.end(), r, r + n);
            dryL.insert (dryL.end(), dl, dl + n);
            dryR.insert (dryR.end(), dr, dr + n);
            maxReductionDb = std::max (maxReductionDb, module.blockReductionDb);
            maxDeEssDb = std::max (maxDeEssDb, module.blockDeEssDb);
            gateEverClosed = gateEverClosed || ! module.gateOpenFlag;
            afterChunk();
        }
    }

    void run (const std::vector<float>& left, const std::vector<float>& right, int chunk = 256)
    {
        run (left, right, chunk, [] {});
    }

    void runMono (const std::vector<float>& x, int chunk = 256) { run (x, x, chunk); }
    void runLeft (const std::vector<float>& x, int chunk = 256) { run (x, constant ((int) x.size(), 0.0f), chunk); }
};

Settings heavySettings()
{
    Settings s;
    s.dyn_char = 4;
    s.dyn_macro = 100.0f;
    s.dyn_color = 200.0f;
    s.dyn_gate_thr = -20.0f;
    s.dyn_gate_range = 40.0f;
    s.dyn_deess = 100.0f;
    s.dyn_deess_auto = true;
    s.dyn_trim = 6.0f;
    return s;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Lookahead, on/off crossfade, trim

TEST (DynamicsModule, PrepareSetsLookaheadFromSampleRate)
{
    for (auto [rate, expected] : { std::pair { 44100.0, 88 }, { 48000.0, 96 }, { 96000.0, 192 }, { 200.0, 1 } })
    {
        DynamicsModule m;
        m.prepare (rate);
        EXPECT_EQ (m.lookahead, expected) << rate;
        EXPECT_GE ((int) m.lookaheadLeft.buffer.size(), expected + 8);
    }
}

TEST (DynamicsModule, OffAndRestingIsExactlyTheLookaheadDelay)
{
    // Settings that would otherwise gate, compress, colour and de-ess hard.
    Settings s = heavySettings();
    s.dyn_on = false;
    const auto left = noise (48000, 0.9f, 1);
    const auto right = noise (48000, 0.9f, 2);

    Rig rig (s);
    rig.start(); // was on before, so it fades out over 30 ms first
    int chunksChecked = 0;
    size_t done = 0;
    rig.run (left, right, 256, [&] {
        done += 256;
        if (done > 1536) // the 1440-sample fade has ended
        {
            EXPECT_EQ (rig.module.blockReductionDb, 0.0f);
            EXPECT_EQ (rig.module.blockDeEssDb, 0.0f);
            EXPECT_TRUE (rig.module.gateOpenFlag);
            ++chunksChecked;
        }
    });
    EXPECT_GT (chunksChecked, 150);

    // During the fade the module still processes.
    bool fadeDiffers = false;
    for (size_t i = lookaheadAt48k; i < 1440; ++i)
        fadeDiffers = fadeDiffers || rig.outL[i] != left[i - lookaheadAt48k];
    EXPECT_TRUE (fadeDiffers);

    for (size_t i = 1536; i < left.size(); ++i)
    {
        ASSERT_EQ (rig.outL[i], left[i - lookaheadAt48k]) << i;
        ASSERT_EQ (rig.outR[i], right[i - lookaheadAt48k]) << i;
        ASSERT_EQ (rig.dryL[i], left[i - lookaheadAt48k]) << i;
        ASSERT_EQ (rig.dryR[i], right[i - lookaheadAt48k]) << i;
    }
}

TEST (DynamicsModule, OffBeforePrepareRestsFromTheFirstSample)
{
    Settings s = heavySettings();
    s.dyn_on = false;
    const auto x = noise (4096, 0.5f, 3);

    Rig rig (s);
    rig.module.update (s);
    rig.start();
    rig.runMono (x, 100);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ (rig.outL[i], i < lookaheadAt48k ? 0.0f : x[i - lookaheadAt48k]) << i;
}

TEST (DynamicsModule, SwitchingOnAgainStartsFromClearedStateWithTheLookaheadKept)
{
    Settings on = heavySettings();
    on.dyn_deess_auto = false; // a fixed focus, so both modules design the same filters
    on.dyn_trim = 0.0f;        // the trim ramp only moves while the module runs
    Settings off = on;
    off.dyn_on = false;

    // Loud, then quiet long enough for the gate to close before the switch.
    auto loud = noise (36000, 1.5f, 4);
    for (size_t i = 12000; i < loud.size(); ++i)
        loud[i] *= 0.003f;
    // Quiet while resting (the gate is closing when the fade ends), loud once on again.
    auto restAndOn = noise (19200, 0.4f, 5);
    auto restAndOnR = noise (19200, 0.4f, 6);
    for (size_t i = 0; i < 9600; ++i)
    {
        restAndOn[i] *= 0.01f;
        restAndOnR[i] *= 0.01f;
    }

    // Used hard, faded out, rested, switched on again.
    Rig used (on);
    used.module.update (on);
    used.start();
    used.runMono (loud);
    used.change (off);
    used.run ({ restAndOn.begin(), restAndOn.begin() + 9600 }, { restAndOnR.begin(), restAndOnR.begin() + 9600 });
    used.change (on);
    used.run ({ restAndOn.begin() + 9600, restAndOn.end() }, { restAndOnR.begin() + 9600, restAndOnR.end() });

    // Never used: resting off from the start, then switched on at the same point.
    Rig fresh (off);
    fresh.module.update (off);
    fresh.start();
    fresh.run ({ restAndOn.begin(), restAndOn.begin() + 9600 }, { restAndOnR.begin(), restAndOnR.begin() + 9600 });
    fresh.change (on);
    fresh.run ({ restAndOn.begin() + 9600, restAndOn.end() }, { restAndOnR.begin() + 9600, restAndOnR.end() });

    const size_t offset = loud.size();
    for (size_t i = 9600; i < restAndOn.size(); ++i)
    {
        ASSERT_EQ (used.outL[offset + i], fresh.outL[i]) << i;
        ASSERT_EQ (used.outR[offset + i], fresh.outR[i]) << i;
    }
    // The dry reference runs on without a gap across the switch.
    for (size_t i = lookaheadAt48k; i < restAndOn.size(); ++i)
        ASSERT_EQ (used.dryL[offset + i], restAndOn[i - lookaheadAt48k]) << i;
}

TEST (DynamicsModule, TrimRampsOver20msAndOnOffCrossfadesOver30ms)
{
    Settings s = neutralSettings();
    s.dyn_trim = 6.0f;
    const float trim = dbToAmp (6.0);
    const float x = 0.1f; // far below the threshold: the compressor leaves it alone

    Rig rig (s);
    rig.start();
    rig.runLeft (constant (4800, x), 240);
    // Trim ramp starts at 1 and is linear over 960 samples from the first processed sample.
    EXPECT_NEAR (rig.outL[479], x * (1.0f + (trim - 1.0f) * 0.5f), 1e-5);
    EXPECT_EQ (rig.outL[959], x * trim);
    EXPECT_EQ (rig.outL[4799], x * trim);

    Settings off = s;
    off.dyn_on = false;
    rig.change (off);
    rig.runLeft (constant (4800, x), 240);
    const size_t start = 4800;
    EXPECT_NEAR (rig.outL[start + 719], x * (1.0f + (trim - 1.0f) * 0.5f), 1e-5); // half way
    EXPECT_NEAR (rig.outL[start + 1079], x * (1.0f + (trim - 1.0f) * 0.25f), 1e-5);
    EXPECT_EQ (rig.outL[start + 1439], x);
    EXPECT_EQ (rig.outL[start + 4799], x);
}

// ---------------------------------------------------------------------------------------------
// Gate

struct GateCase
{
    float thresholdDb, rangeDb, inputDb, reductionDb;
};

TEST (DynamicsModule, GateReductionFollowsThresholdAndRange)
{
    const GateCase cases[] = {
        { -80.0f, 12.0f, -90.0f, 0.0f },  // default threshold: gate inactive
        { -40.0f, 12.0f, -50.0f, 12.0f }, // min(12, 2 * 10)
        { -40.0f, 40.0f, -50.0f, 20.0f }, // 1:3 expander below the threshold
        { -40.0f, 12.0f, -45.0f, 10.0f },
        { -40.0f, 0.0f, -50.0f, 0.0f },   // no range, no gating
        { -40.0f, 2.0f, -50.0f, 2.0f },   // closed: more than 1 dB down
        { -40.0f, 0.5f, -50.0f, 0.5f },   // still reads open
        { -40.0f, 12.0f, -30.0f, 0.0f },  // above the threshold
        { -79.0f, 12.0f, -85.0f, 12.0f }, // just above the inactive limit
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "threshold " << c.thresholdDb << " range " << c.rangeDb << " input " << c.inputDb);
        Settings s = neutralSettings();
        s.dyn_gate_thr = c.thresholdDb;
        s.dyn_gate_range = c.rangeDb;
        const float x = dbToAmp (c.inputDb);

        Rig rig (s);
        rig.start();
        rig.runLeft (constant (96000, x));
        EXPECT_NEAR (ampToDb (rig.outL.back() / x), -c.reductionDb, 0.01);
        EXPECT_EQ (rig.module.gateOpenFlag, c.reductionDb < 1.0f);
        // The drawn curve shows the same static gate.
        EXPECT_NEAR (dynamicsCurve (s, c.inputDb) - c.inputDb, -c.reductionDb, 1e-4);
    }
}

TEST (DynamicsModule, GateClosesOver80msAndOpensAheadOfTheAudio)
{
    Settings s = neutralSettings();
    s.dyn_gate_thr = -40.0f;
    s.dyn_gate_range = 12.0f;
    const float quiet = dbToAmp (-50.0), loud = dbToAmp (-20.0);
    const int step = 48000;

    std::vector<float> x = constant (step + 4800, quiet);
    std::fill (x.begin() + step, x.end(), loud);

    Rig rig (s);
    rig.start();
    rig.runLeft (x);

    // Closing towards -12 dB with an 80-ms time constant, from the first sample.
    const double closingDb = ampToDb (rig.outL[3839] / quiet);
    EXPECT_NEAR (closingDb, -12.0 * (1.0 - std::exp (-1.0)), 0.05);
    EXPECT_NEAR (ampToDb (rig.outL[step - 1] / quiet), -12.0, 0.01);
    EXPECT_TRUE (rig.gateEverClosed);

    // The detector runs 2 ms ahead, so the first loud sample already passes nearly ungated.
    const size_t firstLoudOut = (size_t) step + lookaheadAt48k;
    EXPECT_GT (rig.outL[firstLoudOut], loud * dbToAmp (-1.0));
    EXPECT_GT (rig.outL[firstLoudOut + 48], loud * dbToAmp (-0.1));
    EXPECT_TRUE (rig.module.gateOpenFlag);
}

TEST (DynamicsModule, SilenceClosesAnActiveGateAndStaysFinite)
{
    Settings s = heavySettings();
    Rig rig (s);
    rig.start();
    rig.runMono (constant (48000, 0.0f));
    for (float v : rig.outL)
        ASSERT_EQ (v, 0.0f);
    EXPECT_FALSE (rig.module.gateOpenFlag);
    EXPECT_NEAR (rig.module.gateGainDb, -40.0f, 0.01f);
    EXPECT_EQ (rig.module.blockReductionDb, 0.0f);
    EXPECT_EQ (rig.module.blockDeEssDb, 0.0f);
    EXPECT_EQ (rig.module.focusHz, s.dyn_deess_freq);
}

// ---------------------------------------------------------------------------------------------
// Compressor

struct CompressorCase
{
    int character;
    float amount, overDb, reductionDb;
};

TEST (DynamicsModule, CharacterReductionAndMakeUpMatchTheCurve)
{
    const CompressorCase cases[] = {
        { 0, 40.0f, -30.0f, 0.0f },      // Clean: below the knee only the 1.92-dB make-up
        { 0, 40.0f, 20.0f, 13.3333f },   // 20 * 2/3
        { 0, 40.0f, 0.0f, 0.5f },        // knee centre: 3^2 * (2/3) / 12
        { 0, 40.0f, 2.0f, 1.38889f },    // inside the knee
        { 1, 40.0f, 20.0f, 13.3333f },   // Smooth
        { 2, 60.0f, 10.0f, 8.75f },      // Punch, ratio 8
        { 3, 40.0f, 5.0f, 3.26667f },    // Vintage, wide knee: 14^2 * 0.6 / 36
        { 4, 40.0f, 18.0f, 12.3333f },   // Broadcast: 18 * 0.5 + 10 * (1/2 - 1/6)
        { 4, 40.0f, 6.0f, 3.0f },        // Broadcast below its second stage
        { 4, 0.0f, 12.0f, 7.33333f },    // threshold -4 dBFS, no make-up
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "character " << c.character << " amount " << c.amount << " over " << c.overDb);
        Settings s = neutralSettings();
        s.dyn_char = c.character;
        s.dyn_macro = c.amount;
        const float threshold = -4.0f - 0.32f * c.amount;
        const float q = 1.0f - 1.0f / dynamicsCharacters[c.character].ratio;
        const float makeUp = std::max (0.0f, -12.0f - threshold) * 0.6f * q;
        const float levelDb = threshold + c.overDb;
        // Left only: peak and RMS detectors then read the same level.
        const float x = dbToAmp (levelDb);

        Rig rig (s);
        rig.start(); // glides from the construction Character to the chosen one
        rig.runLeft (constant (48000, x));
        EXPECT_NEAR (rig.module.blockReductionDb, c.reductionDb, 0.01);
        EXPECT_NEAR (ampToDb (rig.outL.back() / x), makeUp - c.reductionDb, 0.01);
        EXPECT_NEAR (dynamicsCurve (s, levelDb), levelDb + makeUp - c.reductionDb, 1e-3);
    }
}

TEST (DynamicsModule, CleanAtAmount40HasThresholdAndMakeUpOfTheExample)
{
    Settings s = neutralSettings();
    s.dyn_char = 0;
    s.dyn_macro = 40.0f;
    EXPECT_NEAR (dynamicsCurve (s, -50.0f), -50.0f + 1.92f, 1e-4);
    EXPECT_NEAR (dynamicsCurve (s, -16.8f + 20.0f), 3.2f + 1.92f - 13.3333f, 1e-3);
}

// Time constant of the reduction's fall between two moments, from its values there.
double fallTimeConstantMs (const std::vector<float>& trace, int chunk, double fromDb, double toDb)
{
    size_t a = 0, b = 0;
    for (size_t k = 0; k < trace.size(); ++k)
    {
        if (a == 0 && trace[k] <= fromDb) a = k;
        if (b == 0 && trace[k] <= toDb) b = k;
    }
    if (a == 0 || b <= a)
        return -1.0;
    const double dtMs = (double) (b - a) * chunk / fs * 1000.0;
    return dtMs / std::log ((double) trace[a] / (double) trace[b]);
}

TEST (DynamicsModule, SmoothReleasesFastAbove3dBAndSlowBelow)
{
    struct ReleaseCase { int character; double fastMs, slowMs; };
    const ReleaseCase cases[] = {
        { 1, 90.0, 600.0 },  // Smooth: 0.3 x and 2 x its 300 ms
        { 0, 90.0, 90.0 },   // Clean: one release time
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "character " << c.character);
        Settings s = neutralSettings();
        s.dyn_char = c.character;
        s.dyn_macro = 40.0f;
        const float x = dbToAmp (-16.8 + 30.0); // 20 dB of reduction

        Rig rig (s);
        rig.start();
        rig.runLeft (constant (24000, x));
        ASSERT_NEAR (rig.module.reductionDb, 20.0f, 0.05f);

        // Silence: the detector falls below the knee within about 80 ms, then only the release acts.
        std::vector<float> trace;
        const int chunk = 16;
        rig.run (constant (4 * 48000, 0.0f), constant (4 * 48000, 0.0f), chunk, [&] { trace.push_back (rig.module.reductionDb); });
        EXPECT_NEAR (fallTimeConstantMs (trace, chunk, 8.0, 4.0), c.fastMs, c.fastMs * 0.02);
        EXPECT_NEAR (fallTimeConstantMs (trace, chunk, 2.5, 1.0), c.slowMs, c.slowMs * 0.02);
    }
}

TEST (DynamicsModule, CharacterChangeGlidesWith30msTimeConstant)
{
    Settings s = neutralSettings();
    s.dyn_char = 0;
    Rig rig (s);
    rig.module.update (s);
    rig.start();
    EXPECT_EQ (rig.module.ratio, 3.0f); // prepare takes the selected row as it is
    EXPECT_FALSE (rig.module.programRelease);

    s.dyn_char = 2; // Punch
    rig.change (s);
    rig.runMono (constant (1440, 0.0f), 240); // six chunks = 30 ms
    const double k = 1.0 - std::exp (-1.0);
    EXPECT_NEAR (rig.module.ratio, 3.0 + 5.0 * k, 1e-4);
    EXPECT_NEAR (rig.module.kneeDb, 6.0 - 4.0 * k, 1e-4);
    EXPECT_NEAR (rig.module.attackMs, 5.0 - 4.4 * k, 1e-4);
    EXPECT_NEAR (rig.module.detectorBlend, 0.5 - 0.5 * k, 1e-5);

    s.dyn_char = 1; // Smooth: the program release switches at once
    rig.change (s);
    rig.runMono (constant (240, 0.0f), 240);
    EXPECT_TRUE (rig.module.programRelease);

    // Broadcast's second stage glides in and, going back to Clean, out to exactly 0.
    s.dyn_char = 4;
    rig.change (s);
    rig.runMono (constant (48000, 0.0f), 240);
    EXPECT_NEAR (rig.module.secondSlope, 1.0f / 2.0f - 1.0f / 6.0f, 1e-5);
    s.dyn_char = 0;
    rig.change (s);
    rig.runMono (constant (1440, 0.0f), 240);
    EXPECT_NEAR (rig.module.secondSlope, (1.0 / 3.0) * std::exp (-1.0), 1e-4);
    rig.runMono (constant (24000, 0.0f), 240);
    EXPECT_EQ (rig.module.secondSlope, 0.0f);
}

TEST (DynamicsModule, PunchAttackFollowsItsTimeConstant)
{
    Settings s = neutralSettings();
    s.dyn_char = 2; // peak detector, 0.6 ms attack
    s.dyn_macro = 40.0f;
    Rig rig (s);
    rig.module.update (s);
    rig.start();
    std::vector<float> x = constant (2000, 0.0f);
    std::fill (x.begin() + 1000, x.end(), dbToAmp (-16.8 + 20.0)); // 17.5 dB asked at once
    std::vector<float> trace;
    rig.run (x, constant (2000, 0.0f), 1, [&] { trace.push_back (rig.module.reductionDb); });
    // The lookahead line delays what the detector sees by 96 samples.
    const size_t onset = 1000 + lookaheadAt48k;
    EXPECT_EQ (trace[onset - 1], 0.0f);
    const double expected = 17.5 * (1.0 - std::exp (-29.0 / 28.8));
    EXPECT_NEAR (trace[onset + 28], expected, 0.05);
}

struct ColourCase
{
    int character;
    float colourPercent, overDb;
};

TEST (DynamicsModule, ColourDriveDependsOnCharacterAndReduction)
{
    const ColourCase cases[] = {
        { 3, 200.0f, -10.0f }, // Vintage, no reduction: drive 0.3 * 1.2 * 2 + 1
        { 0, 100.0f, -10.0f }, // Clean: drive 1.09
        { 2, 100.0f, 20.0f },  // Punch at 17.5 dB reduction: the reduction term is capped at 1
        { 2, 0.0f, 20.0f },    // no colour
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "character " << c.character << " colour " << c.colourPercent);
        Settings s = neutralSettings();
        s.dyn_char = c.character;
        s.dyn_macro = 40.0f;
        s.dyn_color = c.colourPercent;
        const auto& row = dynamicsCharacters[c.character];
        const float threshold = -16.8f, q = 1.0f - 1.0f / row.ratio;
        const float x = dbToAmp (threshold + c.overDb);
        const float reduction = kneeReductionDb (c.overDb, row.kneeDb, q);
        const float y = x * dbToAmp (compressorMakeUpDb (threshold, q) - reduction);
        const float drive = (std::min (reduction / 10.0f, 1.0f) + 0.3f) * (c.colourPercent / 100.0f * row.colourScale) * 2.0f + 1.0f;

        Rig rig (s);
        rig.module.update (s);
        rig.start();
        rig.runLeft (constant (24000, x));
        const float expected = c.colourPercent > 0.0f ? std::tanh (drive * y) / drive : y;
        EXPECT_NEAR (rig.outL.back(), expected, 2e-5 * y);
    }
}

TEST (DynamicsModule, HeavySettingsStayFiniteAndBounded)
{
    Rig rig (heavySettings());
    rig.start();
    auto x = noise (96000, 2.0f, 9);
    const auto tone = sine (96000, 7000.0, 1.0f);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] += tone[i];
    rig.run (x, noise (96000, 2.0f, 10), 173);
    for (size_t i = 0; i < rig.outL.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (rig.outL[i]) && std::isfinite (rig.outR[i])) << i;
        ASSERT_LT (std::abs (rig.outL[i]), 10.0f) << i;
    }
    EXPECT_GT (rig.maxReductionDb, 10.0f);
    EXPECT_LE (rig.maxDeEssDb, 20.0f);
}

// ---------------------------------------------------------------------------------------------
// De-esser

TEST (DynamicsModule, DeEsserAtZeroLeavesSibilanceAlone)
{
    Settings s = neutralSettings(); // dyn_deess 0
    auto x = sine (24000, 8000.0, 0.3f);
    const auto n = noise (24000, 0.1f, 11);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] += n[i];
    Rig rig (s);
    rig.start();
    rig.runMono (x);
    for (size_t i = lookaheadAt48k; i < x.size(); ++i)
        ASSERT_EQ (rig.outL[i], x[i - lookaheadAt48k]) << i;
    EXPECT_EQ (rig.maxDeEssDb, 0.0f);
}

std::vector<float> squareWave (int n, int period, float amplitude)
{
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = (i % period) < period / 2 ? amplitude : -amplitude;
    return x;
}

TEST (DynamicsModule, DeEsserReductionIsCappedByItsAmount)
{
    struct CeilingCase { float percent; float focusHz; std::vector<float> signal; float ceilingDb; };
    // An 8-kHz square's fundamental is 2.5 dB above its own peak, so the band reads louder than the
    // whole and 100 % asks for about 20.4 dB. A sine at the focus asks 12 dB at 50 %.
    const CeilingCase cases[] = {
        { 100.0f, 8000.0f, squareWave (48000, 6, 0.2f), 20.0f },
        { 50.0f, 6000.0f, sine (48000, 6000.0, 0.4f), 10.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.percent << " %");
        Settings s = neutralSettings();
        s.dyn_deess = c.percent;
        s.dyn_deess_freq = c.focusHz;
        s.dyn_deess_auto = false;
        Rig rig (s);
        rig.start();
        rig.runMono (c.signal);
        EXPECT_LE (rig.maxDeEssDb, c.ceilingDb + 1e-4f);
        EXPECT_NEAR (rig.module.blockDeEssDb, c.ceilingDb, 0.01f);
    }
}

TEST (DynamicsModule, DeEsserTurnsDownOnlyAboveTheSplit)
{
    Settings s = neutralSettings();
    s.dyn_deess = 100.0f;
    s.dyn_deess_freq = 6000.0f;
    s.dyn_deess_auto = false;

    const int n = 48000;
    for (auto [hz, minCutDb, maxCutDb] : { std::tuple { 500.0, -0.01, 0.01 }, { 8000.0, 6.0, 30.0 } })
    {
        SCOPED_TRACE (testing::Message() << hz << " Hz");
        const auto x = sine (n, hz, 0.3f);
        Rig rig (s);
        rig.start();
        rig.runMono (x);
        const double cutDb = ampToDb (peakOf (x, 24000, (size_t) n)) - ampToDb (peakOf (rig.outL, 24000, (size_t) n));
        EXPECT_GE (cutDb, minCutDb);
        EXPECT_LE (cutDb, maxCutDb);
    }
}

TEST (DynamicsModule, AutoFocusWithoutEnergyUsesTheSetFrequency)
{
    Settings s = neutralSettings();
    s.dyn_deess = 60.0f;
    s.dyn_deess_freq = 9000.0f;
    s.dyn_deess_auto = true;
    Rig rig (s);
    rig.start();
    EXPECT_EQ (rig.module.focusHz, -1.0f);
    rig.runMono (constant (24000, 0.0f));
    EXPECT_EQ (rig.module.focusHz, 9000.0f);

    // With auto focus off a strong band elsewhere does not move it.
    s.dyn_deess_auto = false;
    rig.change (s);
    rig.runMono (sine (24000, 4000.0, 0.5f));
    EXPECT_EQ (rig.module.focusHz, 9000.0f);
}

TEST (DynamicsModule, AutoFocusMovesTowardsTheStrongestBand)
{
    for (double band : { 4000.0, 5500.0, 7500.0, 10000.0 })
    {
        SCOPED_TRACE (testing::Message() << band << " Hz");
        Settings s = neutralSettings();
        s.dyn_deess = 60.0f;
        s.dyn_deess_freq = 6500.0f;
        s.dyn_deess_auto = true;
        Rig rig (s);
        rig.start();
        std::vector<float> focus;
        rig.run (sine (48000, band, 0.5f), sine (48000, band, 0.5f), 256, [&] { focus.push_back (rig.module.focusHz); });

        // The glide stops once a step would be under 0.3 %: about 3.5 % short of the band.
        const double distance = std::abs (std::log (focus.back() / band));
        EXPECT_LT (distance, 0.04);
        if (band != 5500.0)
        {
            EXPECT_GT (distance, 0.03);
            // Geometric glide with a 60-ms time constant per 256-sample chunk.
            const double e = std::exp (-256.0 / (0.06 * fs));
            const double d1 = std::log (band / focus[6]), d2 = std::log (band / focus[7]);
            EXPECT_NEAR (d2 / d1, e, 0.002);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Static curve

struct CurveCase
{
    const char* what;
    bool on;
    int character;
    float amount, gateThresholdDb, gateRangeDb, trimDb, inputDb, expectedDb;
};

TEST (DynamicsCurve, Examples)
{
    const CurveCase cases[] = {
        { "off", false, 4, 100.0f, -20.0f, 40.0f, 6.0f, -30.0f, -30.0f },
        { "Vintage below knee", true, 3, 40.0f, -80.0f, 12.0f, 3.0f, -40.0f, -40.0f + 1.728f + 3.0f },
        { "Vintage just below half knee", true, 3, 40.0f, -80.0f, 12.0f, 0.0f, -16.8f - 9.01f, -25.81f + 1.728f },
        { "Clean 20 over", true, 0, 40.0f, -80.0f, 12.0f, 0.0f, 3.2f, 3.2f + 1.92f - 13.3333f },
        { "Clean knee centre", true, 0, 40.0f, -80.0f, 12.0f, 0.0f, -16.8f, -16.8f + 1.92f - 0.5f },
        { "Broadcast 18 over", true, 4, 40.0f, -80.0f, 12.0f, 0.0f, 1.2f, 1.2f + 1.44f - 12.3333f },
        { "gate 12 of 12", true, 0, 40.0f, -40.0f, 12.0f, 0.0f, -50.0f, -50.0f + 1.92f - 12.0f },
        { "gate 2:1 below", true, 0, 40.0f, -40.0f, 40.0f, 0.0f, -60.0f, -60.0f + 1.92f - 40.0f },
        { "gate at -80 inactive", true, 0, 40.0f, -80.0f, 40.0f, 0.0f, -90.0f, -90.0f + 1.92f },
        { "Character above range", true, 9, 40.0f, -80.0f, 12.0f, 0.0f, 1.2f, 1.2f + 1.44f - 12.3333f },
        { "Character below range", true, -3, 40.0f, -80.0f, 12.0f, 0.0f, 3.2f, 3.2f + 1.92f - 13.3333f },
    };
    for (const auto& c : cases)
    {
        Settings s;
        s.dyn_on = c.on;
        s.dyn_char = c.character;
        s.dyn_macro = c.amount;
        s.dyn_gate_thr = c.gateThresholdDb;
        s.dyn_gate_range = c.gateRangeDb;
        s.dyn_trim = c.trimDb;
        EXPECT_NEAR (dynamicsCurve (s, c.inputDb), c.expectedDb, 1e-3) << c.what;
    }
}

TEST (DynamicsCurve, IsContinuousAndNeverRisesFasterThanTheInput)
{
    for (int character = 0; character < 5; ++character)
    {
        Settings s;
        s.dyn_char = character;
        s.dyn_macro = 70.0f;
        float previous = dynamicsCurve (s, -60.0f);
        for (float x = -59.9f; x <= 0.0f; x += 0.1f)
        {
            const float y = dynamicsCurve (s, x);
            EXPECT_GE (y, previous - 1e-5f) << character << " " << x;
            EXPECT_LE (y - previous, 0.1f + 1e-3f) << character << " " << x;
            previous = y;
        }
    }
}

// The drawn curve against the module itself: a steady stereo sine whose peak is the curve's input
// level (Smooth's RMS detector then reads that level too), the output's settled peak against the
// curve's output. The gate's envelope (1-ms attack) rides a little below a sine's peak and its 1:3
// law doubles that, so with the gate working the module sits up to about 0.65 dB under the curve;
// without the gate they agree. Compressing the ungated level instead misses by 1.4 dB or more.
TEST (DynamicsCurve, FollowsTheModuleWithTheGateBeforeTheCompressor)
{
    constexpr double gateTolerance = 0.75, noGateTolerance = 0.01;
    struct Level { float inputDb; const char* where; };
    const Level levels[] = {
        { -4.0f, "gate open, compressor past its knee" },
        { -8.0f, "gate open, inside the knee" },
        { -12.0f, "gated by 4 dB from inside the knee" },
        { -14.0f, "gated by 8 dB to below the knee" },
        { -18.0f, "gated by the full range" },
        { -30.0f, "gated by the full range, far below the knee" },
    };
    for (const bool gateOn : { true, false })
        for (const auto& level : levels)
        {
            SCOPED_TRACE (testing::Message() << (gateOn ? "gate on: " : "gate off: ") << level.inputDb << " dB, " << level.where);
            Settings s = neutralSettings();
            s.dyn_char = 1; // Smooth
            s.dyn_macro = 40.0f;
            s.dyn_gate_thr = gateOn ? -10.0f : -80.0f;
            s.dyn_gate_range = 12.0f;

            Rig rig (s);
            rig.start();
            rig.runMono (sine (96000, 3000.0, dbToAmp (level.inputDb)));
            const double outputDb = ampToDb (peakOf (rig.outL, rig.outL.size() - 4800, rig.outL.size()));
            EXPECT_NEAR (dynamicsCurve (s, level.inputDb), outputDb, gateOn ? gateTolerance : noGateTolerance);
        }
}
