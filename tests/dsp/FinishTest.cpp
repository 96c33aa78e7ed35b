/*
 * Drives FinishModule with generated tones, noise, clicks and silence and compares what comes out
 * with computed limits, and checks mapFinishTargets as a plain function of Settings. Module tests
 * begin with neutral() or character() settings, hand them to a Rig that updates and prepares the
 * module, then push buffers through run or runMono. The module works in place and keeps its delay
 * lines, filters and fades between calls, so tests that send several buffers through one Rig
 * depend on their order. Changing settings through Rig::set keeps that state, while a new Rig
 * starts afresh.
 */
#include "engine/dsp/FinishModule.h"
#include "engine/dsp/FinishTargets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using namespace tl;

namespace
{
constexpr double twoPi = 6.283185307179586;

using Buffer = std::vector<float>;

// The phase is in radians and the time index restarts at 0 in each call, so two calls do not join
// into one continuous tone.
Buffer sine (double hz, float amplitude, int n, double fs, double phase = 0.0)
{
    Buffer b ((size_t) n);
    for (int i = 0; i < n; ++i)
        b[(size_t) i] = amplitude * (float) std::sin (twoPi * hz * i / fs + phase);
    return b;
}

// The same seed gives the same samples, so a run can be repeated exactly. Left and right take
// different seeds where a test needs a signal in the side.
Buffer noise (float amplitude, int n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    Buffer b ((size_t) n);
    for (auto& x : b)
        x = dist (rng);
    return b;
}

// Settings under which every Finish stage rests: what comes out is the input times the trim.
Settings neutral()
{
    Settings s;
    s.fin_on = true;
    s.fin_char = finishSubtle;
    s.fin_macro = 0.0f;
    s.fin_excite = 0.0f;
    s.fin_double = 0.0f;
    // Width is in percent of the side signal: 100 leaves it as it is, 0 removes it and 200 doubles
    // it.
    s.fin_width = 100.0f;
    s.fin_trim = 0.0f;
    return s;
}

// Excite, doubler and width stay at their neutral settings here, but the amount can still raise
// their targets: Wide Pop at 100 lifts the doubler from 0 to 60 and the width from 100 to 160.
Settings character (int c, float amount)
{
    Settings s = neutral();
    s.fin_char = c;
    s.fin_macro = amount;
    return s;
}

// One Finish module driven the way the chain drives it: one update, then chunks of at most 256.
struct Rig
{
    FinishModule module;
    double fs;

    explicit Rig (const Settings& s, double sampleRate = 48000.0) : fs (sampleRate)
    {
        // The settings go in before prepare as well as after it, so a module that is off is
        // already off when it is prepared and passes its first sample untouched.
        module.update (s);
        module.prepare (fs);
        module.update (s);
    }

    void set (const Settings& s) { module.update (s); }

    void run (Buffer& l, Buffer& r, int chunk = 256)
    {
        // The loop length comes from the left buffer alone, so the right one must be at least as
        // long. The last chunk takes what is left: 9000 samples in chunks of 256 end with one of
        // 40.
        for (size_t pos = 0; pos < l.size(); pos += (size_t) chunk)
        {
            const int n = (int) std::min ((size_t) chunk, l.size() - pos);
            module.process (l.data() + pos, r.data() + pos, n);
        }
    }

    // Feeds a mono signal and returns the left output (the right one is left in `right`).
    Buffer runMono (const Buffer& in, Buffer* right = nullptr)
    {
        // Both channels get their own copy because the module writes over its input; the caller's
        // buffer stays available for comparison.
        Buffer l = in, r = in;
        run (l, r);
        if (right != nullptr)
            *right = r;
        return l;
    }

    // Truncates to whole samples: 10.8 ms at 48 kHz is 518.4 and gives 518. Limits built from it
    // may need a sample of slack.
    int samples (double seconds) const { return (int) (seconds * fs); }
};

// Returns 0 for an empty range, so a start index past the end would let an upper limit pass
// without testing a sample.
float peakOf (const Buffer& b, size_t from = 0)
{
    float p = 0.0f;
    for (size_t i = from; i < b.size(); ++i)
        p = std::max (p, std::abs (b[i]));
    return p;
}
} // namespace

TEST (FinishTargets, MacroRaisesOnlyTheCleanCharacters)
{
    struct Case
    {
        int character;
        float macro, excite, doubler, width;
        float wantExcite, wantDoubler, wantWidth;
    };
    // Subtle adds a fifth of the amount to excite and width: 30 gives 15 + 6 = 21 and 100 + 6 =
    // 106. Wide Pop at 100 adds 30 to excite and 60 to doubler and width, so 80, 70 and 200 would
    // reach 110, 130 and 260 and stop at 100, 100 and 200.
    const Case cases[] = {
        { finishSubtle, 30, 15, 0, 100, 21, 0, 106 },        // the defaults
        { finishWidePop, 100, 15, 0, 100, 45, 60, 160 },
        { finishWidePop, 100, 80, 70, 200, 100, 100, 200 },  // each limited to its range
        { finishLoFiPhone, 100, 15, 20, 150, 15, 20, 150 },  // amount is the stage's strength there
        { finishTape, 100, 15, 20, 150, 15, 20, 150 },
        { finishMegaphone, 100, 15, 20, 150, 15, 20, 150 },
        { 9, 100, 15, 20, 150, 15, 20, 150 },                // out of range: Megaphone
        { -3, 50, 15, 0, 100, 25, 0, 110 },                  // out of range: Subtle
        { finishSubtle, 250, 15, 0, 100, 35, 0, 120 },       // amount limited to 100
    };

    for (const auto& c : cases)
    {
        Settings s;
        s.fin_char = c.character;
        s.fin_macro = c.macro;
        s.fin_excite = c.excite;
        s.fin_double = c.doubler;
        s.fin_width = c.width;
        const FinishTargets t = mapFinishTargets (s);
        SCOPED_TRACE (testing::Message() << "character " << c.character << " amount " << c.macro);
        EXPECT_NEAR (t.excite, c.wantExcite, 1e-4f);
        EXPECT_NEAR (t.doubler, c.wantDoubler, 1e-4f);
        EXPECT_NEAR (t.width, c.wantWidth, 1e-4f);
    }
}

TEST (FinishModule, WidthAndTrimActOnMidAndSide)
{
    struct Case
    {
        float width, trimDb;
    };
    for (const Case c : { Case { 0, 0 }, Case { 200, 0 }, Case { 100, 6 }, Case { 50, -12 } })
    {
        SCOPED_TRACE (testing::Message() << "width " << c.width << " trim " << c.trimDb);
        Settings s = neutral();
        s.fin_width = c.width;
        s.fin_trim = c.trimDb;
        Rig rig (s);

        const int n = rig.samples (0.1);
        // Different tones in the two channels keep both mid and side busy, so an error in either
        // one shows.
        Buffer inL = sine (300.0, 0.5f, n, rig.fs), inR = sine (700.0, 0.3f, n, rig.fs, 1.0);
        Buffer l = inL, r = inR;
        rig.run (l, r);

        // Example for width 200 and no trim: inputs 0.4 and 0.2 have mid 0.3 and side 0.1, so the
        // outputs are 0.5 and 0.1. A trim of 6 dB multiplies both by about 1.995.
        const float w = c.width / 100.0f, g = std::pow (10.0f, c.trimDb / 20.0f);
        for (int i = rig.samples (0.04); i < n; ++i) // past the 30 ms glide
        {
            const float mid = 0.5f * (inL[i] + inR[i]), side = 0.5f * (inL[i] - inR[i]);
            ASSERT_NEAR (l[i], g * (mid + w * side), 1e-5f) << i;
            ASSERT_NEAR (r[i], g * (mid - w * side), 1e-5f) << i;
            if (c.width == 0.0f)
                ASSERT_NEAR (l[i], r[i], 1e-6f) << "width 0 must be mono";
        }
    }
}

TEST (FinishModule, LoFiHoldsSevenBitWordsAtAbout11kHz)
{
    struct Case
    {
        double fs;
        int hold;
    };
    // The expected holds match fs / 11000 rounded to the nearest whole number: 96000 gives 8.7 and
    // so 9, 48000 gives 4.4 and so 4. At 8000 the quotient is below 1 and the hold is 1, which
    // repeats nothing.
    for (const Case c : { Case { 44100, 4 }, Case { 48000, 4 }, Case { 96000, 9 }, Case { 8000, 1 } })
    {
        // Full scale, and driven hard enough that tanh saturates.
        for (const float amplitude : { 1.0f, 4.0f })
        {
            SCOPED_TRACE (testing::Message() << c.fs << " Hz, amplitude " << amplitude);
            Rig rig (character (finishLoFiPhone, 100), c.fs);
            EXPECT_EQ (rig.module.holdFactor, c.hold);

            const int n = rig.samples (0.2);
            const Buffer out = rig.runMono (sine (1000.0, amplitude, n, c.fs));

            // Integer division rounds down to a multiple of the hold. At 96 kHz, 4800 / 9 * 9 is
            // 4797. This relies on the slots being counted from the first sample after prepare.
            const int start = rig.samples (0.05) / c.hold * c.hold; // a hold slot starts here
            int changesAtSlot = 0, slots = 0;
            for (int i = start; i < n; ++i)
            {
                // Scaled by 127, a held value must be a whole number. With the limit of 0.5 below,
                // the largest step that can occur is 63, since 64 / 127 is about 0.504.
                const float k = out[i] * 127.0f;
                ASSERT_NEAR (k, std::round (k), 1e-3f) << "not a step of 1/127 at " << i;
                ASSERT_LE (std::abs (out[i]), 0.5f) << i;
                if (i == start)
                    continue;
                if (i % c.hold != 0)
                {
                    ASSERT_NEAR (out[i], out[i - 1], 1e-6f) << "value changed inside a hold slot at " << i;
                }
                else
                {
                    ++slots;
                    // One step is 1 / 127, about 0.0079, so a threshold of 1e-4 ignores rounding
                    // but counts every real change of step.
                    changesAtSlot += std::abs (out[i] - out[i - 1]) > 1e-4f ? 1 : 0;
                }
            }
            // A hold of twice the slot would change at most every other slot.
            if (amplitude == 1.0f)
                EXPECT_GT (changesAtSlot, slots / 2);
            else
                EXPECT_GT (changesAtSlot, slots / 5);
            // Together with the limit of 0.5 this pins the peak to step 62 or 63, so the full
            // range is in use.
            EXPECT_GE (peakOf (out, (size_t) start), 62.0f / 127.0f);
        }
    }
}

TEST (FinishModule, LoFiKeepsTheTelephoneBand)
{
    auto peakAt = [] (double hz)
    {
        // A fresh Rig for each tone keeps one measurement's filter state out of the next, and the
        // first 0.1 s is skipped as settling time.
        Rig rig (character (finishLoFiPhone, 100));
        const Buffer out = rig.runMono (sine (hz, 1.0f, rig.samples (0.3), rig.fs));
        return peakOf (out, (size_t) rig.samples (0.1));
    };
    EXPECT_GT (peakAt (1000.0), 0.45f);
    EXPECT_LT (peakAt (100.0), 0.15f);
    // With a hold of 4 at 48 kHz there are 12000 values a second, so what enters the hold at 10
    // kHz comes out as 2 kHz, inside the band. The peak still shows how much got through.
    EXPECT_LT (peakAt (10000.0), 0.25f);
}

TEST (FinishModule, MegaphoneIsBoundedAndBandLimited)
{
    for (const double hz : { 100.0, 1500.0, 8000.0 })
    {
        SCOPED_TRACE (hz);
        Rig rig (character (finishMegaphone, 100));
        const Buffer out = rig.runMono (sine (hz, 3.0f, rig.samples (0.2), rig.fs));
        const float peak = peakOf (out, (size_t) rig.samples (0.05));
        // The ceiling is 1.4 / 6, about 0.2333, and the extra 1e-6 allows for float rounding. The
        // 1500 Hz tone must land between 0.22 and that ceiling.
        EXPECT_LE (peak, 1.4f / 6.0f + 1e-6f);
        if (hz == 1500.0)
            EXPECT_GT (peak, 0.22f); // in band: driven into its ceiling
    }

    Rig rig (character (finishMegaphone, 100));
    const Buffer out = rig.runMono (noise (2.0f, rig.samples (0.3), 11));
    EXPECT_LE (peakOf (out, (size_t) rig.samples (0.05)), 1.4f / 6.0f + 1e-6f);

    // A quiet low tone hardly passes the 700 Hz high-pass.
    Rig low (character (finishMegaphone, 100));
    // The input is kept small so that the result reflects the filter and not the ceiling: 0.05 in
    // and less than 0.01 out means a loss of at least 14 dB.
    const Buffer quiet = low.runMono (sine (100.0, 0.05f, low.samples (0.2), low.fs));
    EXPECT_LT (peakOf (quiet, (size_t) low.samples (0.05)), 0.01f);
}

// Delay of a 200 Hz tone, in ms, measured in 10 ms windows over 2.5 s: returns {min, max}.
static std::pair<double, double> tapeDelayRange (float amount)
{
    Rig rig (character (finishTape, amount));
    const double hz = 200.0;
    // A window of 480 samples holds exactly two periods of 200 Hz, so the sine and cosine sums
    // below do not leak into each other.
    const int n = rig.samples (2.5), window = rig.samples (0.01);
    const Buffer in = sine (hz, 0.1f, n, rig.fs);
    const Buffer out = rig.runMono (in);

    double lo = 1e9, hi = -1e9;
    for (int start = rig.samples (0.05); start + window <= n; start += window)
    {
        double s = 0, c = 0;
        for (int i = start; i < start + window; ++i)
        {
            s += out[i] * std::sin (twoPi * hz * i / rig.fs);
            c += out[i] * std::cos (twoPi * hz * i / rig.fs);
        }
        // A tone delayed by d is cos(wd) sin(wt) - sin(wd) cos(wt), so s follows cos(wd), c
        // follows -sin(wd) and the angle is wd. The result is unambiguous within half a period,
        // 2.5 ms either way, well beyond the delays tested.
        const double ms = std::atan2 (-c, s) / (twoPi * hz) * 1000.0;
        lo = std::min (lo, ms);
        hi = std::max (hi, ms);
    }
    return { lo, hi };
}

TEST (FinishModule, TapeWobblesWithTheAmount)
{
    // Wow 1.2 ms plus flutter 0.1 ms peak to peak at full amount, scaled by the amount.
    const auto full = tapeDelayRange (100);
    // The expected swing is 1.2 + 0.1 = 1.3 ms, which the two limits enclose.
    EXPECT_GT (full.second - full.first, 1.0);
    EXPECT_LT (full.second - full.first, 1.4);
    EXPECT_GT (full.first, -0.05); // a delay, never ahead of the input

    // Half the delay, mixed half and half with the dry tone: the phase moves half of that again.
    const auto half = tapeDelayRange (50);
    // Equal parts of a tone and its copy delayed by d add up to a tone delayed by d / 2. Half of
    // 1.3 ms is 0.65 ms, and the mix makes that about 0.325 ms.
    EXPECT_GT (half.second - half.first, 0.25);
    EXPECT_LT (half.second - half.first, 0.4);

    const auto none = tapeDelayRange (0);
    EXPECT_LT (none.second - none.first, 1e-3);
}

TEST (FinishModule, DoublerWidensMonoWithoutTouchingTheMid)
{
    Settings s = neutral();
    Rig rig (s);
    const int n = rig.samples (0.1);
    Buffer right;
    const Buffer in = noise (0.5f, n, 3);
    Buffer left = rig.runMono (in, &right);
    for (int i = 0; i < n; ++i)
        ASSERT_EQ (left[i], right[i]) << "no doubling at amount 0";

    // The lines kept filling at amount 0, so the side appears within the first samples.
    s.fin_double = 100.0f;
    // The same Rig goes on, because a new one would have empty delay lines and the side could not
    // appear this early.
    rig.set (s);
    const Buffer next = noise (0.5f, n, 4);
    left = rig.runMono (next, &right);
    float earlySide = 0.0f;
    // 64 samples last 1.3 ms, far less than the shortest delay of 10.8 ms, so a side signal found
    // here must come from the noise of the first run.
    for (int i = 0; i < 64; ++i)
        earlySide = std::max (earlySide, std::abs (left[i] - right[i]));
    EXPECT_GT (earlySide, 1e-3f);
    // What the doubler adds to one channel it takes from the other, so the average of the two must
    // still equal the mono input.
    for (int i = 0; i < n; ++i)
        ASSERT_NEAR (0.5f * (left[i] + right[i]), next[i], 1e-5f);

    // A mono click comes back in the side twice: +at 12 ± 1.2 ms, -at 18 ± 1.5 ms.
    Buffer click ((size_t) rig.samples (0.03), 0.0f);
    click[0] = 1.0f;
    Buffer silence ((size_t) rig.samples (0.05), 0.0f);
    // 50 ms of silence outlasts the longest delay of 19.5 ms and pushes the earlier noise out of
    // the lines before the click goes in.
    rig.runMono (silence);
    left = rig.runMono (click, &right);
    int up = 0, down = 0;
    for (int i = 0; i < (int) click.size(); ++i)
    {
        const float sideNow = left[i] - right[i];
        // Strict comparisons keep the first index when values are equal, and both searches start
        // from sample 0.
        if (sideNow > left[up] - right[up]) up = i;
        if (sideNow < left[down] - right[down]) down = i;
    }
    EXPECT_GT (left[up] - right[up], 0.3f);
    EXPECT_LT (left[down] - right[down], -0.3f);
    // 12 - 1.2 ms is 518.4 samples and 12 + 1.2 ms is 633.6; the extra sample on each side covers
    // the truncation in samples().
    EXPECT_GE (up, rig.samples (0.0108) - 1);
    EXPECT_LE (up, rig.samples (0.0132) + 1);
    EXPECT_GE (down, rig.samples (0.0165) - 1);
    EXPECT_LE (down, rig.samples (0.0195) + 1);
}

TEST (FinishModule, OffAndRestingIsAnExactPassThrough)
{
    Settings s = character (finishWidePop, 100);
    s.fin_double = 100.0f;
    s.fin_excite = 100.0f;
    s.fin_trim = 6.0f;

    // Prepared while off: untouched from the first sample.
    Settings off = s;
    off.fin_on = false;
    Rig idle (off);
    const Buffer inL = noise (0.8f, 4096, 5), inR = noise (0.8f, 4096, 6);
    Buffer l = inL, r = inR;
    idle.run (l, r);
    EXPECT_EQ (l, inL);
    EXPECT_EQ (r, inR);

    // Switched off while running: after the 30 ms fade the output is the input, bit for bit.
    Rig rig (s);
    l = inL, r = inR;
    rig.run (l, r);
    // Shows that the module was really changing the signal. Without this, the equality after
    // switching off would prove nothing about the fade.
    EXPECT_NE (l, inL);
    rig.set (off);
    // Exactly 1440 samples, the whole fade and no more, so the very next sample must already be
    // the plain input.
    Buffer fade ((size_t) rig.samples (0.03), 0.1f), fadeR = fade;
    rig.run (fade, fadeR);
    l = inL, r = inR;
    rig.run (l, r, 100);
    EXPECT_EQ (l, inL);
    EXPECT_EQ (r, inR);
}

TEST (FinishModule, SwitchedOnAgainStartsFromCleanState)
{
    Settings s = character (finishTape, 100);
    s.fin_double = 100.0f;
    s.fin_excite = 100.0f;
    Rig rig (s);
    Buffer l = noise (0.9f, rig.samples (0.2), 7), r = noise (0.9f, rig.samples (0.2), 8);
    rig.run (l, r);

    Settings off = s;
    off.fin_on = false;
    rig.set (off);
    // 100 ms is longer than the 30 ms fade, so the module reaches its idle state before it is
    // switched on again.
    l = noise (0.9f, rig.samples (0.1), 9), r = noise (0.9f, rig.samples (0.1), 10);
    rig.run (l, r); // fades out with the lines and filters full of noise, then idles

    rig.set (s);
    Buffer quietL ((size_t) rig.samples (0.05), 0.0f), quietR = quietL;
    rig.run (quietL, quietR);
    // The input is pure silence, so any value other than 0 would be old noise left in a delay line
    // or filter. The check covers the first sample too.
    EXPECT_EQ (peakOf (quietL), 0.0f);
    EXPECT_EQ (peakOf (quietR), 0.0f);
}

TEST (FinishModule, CharacterChangeCrossfadesWithoutJump)
{
    Rig rig (neutral());
    const int n = rig.samples (0.2);
    const Buffer in = sine (200.0, 0.5f, n, rig.fs);
    // One continuous sine is cut in two, so the input has no step of its own where the settings
    // change.
    Buffer before (in.begin(), in.begin() + n / 2), after (in.begin() + n / 2, in.end());

    Buffer outBefore = rig.runMono (before);
    rig.set (character (finishMegaphone, 100));
    Buffer outAfter = rig.runMono (after);

    Buffer out = outBefore;
    // The halves are joined again so that the loop also measures the step from the last old sample
    // to the first new one.
    out.insert (out.end(), outAfter.begin(), outAfter.end());
    float biggestStep = 0.0f;
    for (size_t i = 1; i < out.size(); ++i)
        biggestStep = std::max (biggestStep, std::abs (out[i] - out[i - 1]));
    // A 200 Hz tone at 0.5 moves at most 0.013 per sample; an abrupt switch would jump by ~0.4.
    EXPECT_LT (biggestStep, 0.03f);

    // The neutral settings pass the input through, so the second half of the input stands for the
    // old sound here.
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR (outAfter[i], after[i], 0.02f) << "the fade starts at the old sound";
    EXPECT_LE (peakOf (outAfter, (size_t) rig.samples (0.031)), 1.4f / 6.0f + 1e-6f);
}

TEST (FinishModule, ChunkSizeDoesNotChangeTheResult)
{
    Settings s = character (finishTape, 70);
    s.fin_double = 60.0f;
    s.fin_excite = 50.0f;
    s.fin_width = 150.0f;
    Rig whole (s), pieces (s);
    const Buffer inL = noise (0.5f, 9000, 12), inR = noise (0.5f, 9000, 13);
    Buffer l1 = inL, r1 = inR, l2 = inL, r2 = inR;
    // Bit-identical results require glides, wobble and filters to advance per sample and not per
    // call. Chunks of 7 and 256 put their boundaries in different places, so any per-call step
    // would show.
    whole.run (l1, r1, 256);
    pieces.run (l2, r2, 7);
    EXPECT_EQ (l1, l2);
    EXPECT_EQ (r1, r2);
}

TEST (FinishModule, OutputStaysFiniteAtExtremes)
{
    for (const double fs : { 8000.0, 44100.0, 192000.0 })
    {
        SCOPED_TRACE (fs);
        Settings s = character (finishWidePop, 100);
        s.fin_double = 100.0f;
        s.fin_excite = 100.0f;
        s.fin_width = 200.0f;
        s.fin_trim = 12.0f;
        Rig rig (s, fs);

        std::mt19937 rng (21);
        std::uniform_int_distribution<int> chunk (1, 256);
        Buffer l = noise (8.0f, 256, 14), r = noise (8.0f, 256, 15);
        float peak = 0.0f;
        for (int block = 0; block < 400; ++block)
        {
            s.fin_char = block / 40 % 5; // every Character in turn, mid-fade changes included
            // Switches off for a single block at 50, 147, 244 and 341. At 192 kHz the 30 ms fade
            // takes 5760 samples and a block has at most 256, so the module is switched on again
            // in mid-fade.
            s.fin_on = block % 97 != 50;
            rig.set (s);
            // Every third block is silence, so the noise stops and starts abruptly. Fresh copies
            // are needed because process overwrites them.
            Buffer bl = block % 3 == 2 ? Buffer (256, 0.0f) : l, br = block % 3 == 2 ? Buffer (256, 0.0f) : r;
            const int n = chunk (rng);
            rig.module.process (bl.data(), br.data(), n);
            for (int i = 0; i < n; ++i)
            {
                ASSERT_TRUE (std::isfinite (bl[i]) && std::isfinite (br[i])) << "block " << block;
                peak = std::max ({ peak, std::abs (bl[i]), std::abs (br[i]) });
            }
        }
        // A loose limit for input peaks of 8: it is there to catch a feedback path or filter that
        // grows while its values are still finite.
        EXPECT_LT (peak, 500.0f);
    }
}
