/*
 * Checks the tone stage from three sides: the mapping from settings to band targets, the audio the
 * whole module gives, and the warmth shaper alone. Most audio checks go through one rig that owns
 * a module and its settings, pushes buffers through in place, and then compares the result with
 * the input, with filters designed by hand, or with levels from a single-frequency DFT. Because
 * the module glides and crossfades towards its targets, many tests first run silence or skip the
 * start of a buffer before they measure. Some tests also read the module's own state to tell a
 * value that has arrived exactly from one that is still moving.
 */
#include "tests/support/Signals.h"
#include "engine/dsp/ToneModule.h"
#include "engine/dsp/ToneTargets.h"
#include "engine/dsp/Biquad.h"
#include "engine/dsp/LinearRamp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <random>
#include <vector>

using namespace tl;

namespace
{
constexpr double twoPi = 6.283185307179586;

// Amount 0, no user gains, cuts wide open, no warmth: every band flat.
Settings flatSettings()
{
    Settings s;
    s.tone_on = true;
    s.tone_char = 0;
    s.tone_macro = 0.0f;
    s.tone_low = s.tone_mid = s.tone_pres = s.tone_air = 0.0f;
    s.tone_mid_freq = 1000.0f;
    s.tone_warmth = 0.0f;
    s.tone_lcut = 20.0f;
    s.tone_hcut = 20000.0f;
    s.tone_trim = 0.0f;
    return s;
}

std::vector<float> noise (int n, unsigned seed, float amplitude = 0.5f) { return tl::test::whiteNoise (n, amplitude, seed); }

// Starts at phase zero. At 48000 Hz a 1000 Hz tone takes 48 samples per cycle, so the spans
// measured below can hold whole cycles.
std::vector<float> sine (int n, double hz, double fs, float amplitude)
{
    std::vector<float> v ((size_t) n);
    for (int i = 0; i < n; ++i)
        v[(size_t) i] = amplitude * (float) std::sin (twoPi * hz * i / fs);
    return v;
}

// Drives a ToneModule the way the chain does: update once per host block, chunks of 256.
struct ToneRig
{
    ToneModule tone;
    Settings settings = flatSettings();
    double fs = 48000.0;

    // The module is prepared before it gets its settings, the same order as in prepare() below, so
    // a new rig starts out on its targets instead of gliding to them.
    explicit ToneRig (double sampleRate = 48000.0, const Settings& s = flatSettings()) : settings (s), fs (sampleRate)
    {
        tone.prepare (fs);
        tone.update (settings);
    }

    // Changes the rate on the same module and keeps the settings. fs must follow, because
    // runSilence() turns seconds into samples with it.
    void prepare (double sampleRate)
    {
        fs = sampleRate;
        tone.prepare (fs);
        tone.update (settings);
    }

    // Processes no audio itself: a change set here begins to glide with the next run().
    void set (const Settings& s)
    {
        settings = s;
        tone.update (settings);
    }

    // Overwrites both buffers with the output, so callers keep a copy of the input when they need
    // to compare. The length comes from left, and right must be at least as long. The last chunk
    // may be short: 9600 samples give 37 chunks of 256 and one of 128.
    void run (std::vector<float>& left, std::vector<float>& right, int blockSize = 256)
    {
        const int n = (int) left.size();
        for (int start = 0; start < n; start += blockSize)
        {
            tone.update (settings);
            tone.process (left.data() + start, right.data() + start, std::min (blockSize, n - start));
        }
    }

    // Moves ramps and glides forward without feeding the filters any signal; the output is thrown
    // away. 0.05 s at 48000 Hz is 2400 samples.
    void runSilence (double seconds)
    {
        std::vector<float> l ((size_t) (seconds * fs)), r (l.size());
        run (l, r);
    }
};

// Sums a single frequency, which need not fall on an FFT bin. The result isn't scaled by the
// length, so use it on an impulse response, where it is the response itself, or as a ratio of two
// sums over the same span. The phase counts from the sample at from.
std::complex<double> dft (const std::vector<float>& x, double hz, double fs, size_t from = 0)
{
    std::complex<double> sum;
    for (size_t i = from; i < x.size(); ++i)
        sum += (double) x[i] * std::polar (1.0, -twoPi * hz * (double) (i - from) / fs);
    return sum;
}

// from skips the part that is still settling and must be less than the size, or the mean divides
// by zero.
double rms (const std::vector<float>& x, size_t from)
{
    double sum = 0;
    for (size_t i = from; i < x.size(); ++i)
        sum += (double) x[i] * x[i];
    return std::sqrt (sum / (double) (x.size() - from));
}

// For amplitude ratios, not powers: 0.5 gives about -6.02 dB. A ratio of zero gives minus
// infinity.
double db (double gain) { return 20.0 * std::log10 (gain); }

// t is the value under test and e the expected one. The checks don't stop at the first mismatch,
// so one run shows every band that is off.
void expectTargets (const ToneTargets& t, const ToneTargets& e, const std::string& label)
{
    EXPECT_NEAR (t.low, e.low, 1e-4) << label;
    EXPECT_NEAR (t.body, e.body, 1e-4) << label;
    EXPECT_NEAR (t.charGain, e.charGain, 1e-4) << label;
    EXPECT_FLOAT_EQ (t.charFreq, e.charFreq) << label;
    EXPECT_NEAR (t.mid, e.mid, 1e-4) << label;
    EXPECT_FLOAT_EQ (t.midFreq, e.midFreq) << label;
    EXPECT_NEAR (t.presence, e.presence, 1e-4) << label;
    EXPECT_NEAR (t.air, e.air, 1e-4) << label;
    // The cuts get wider limits because they are in Hz and the tables hold rounded values such as
    // 44.7214 and 17888.5.
    EXPECT_NEAR (t.lowCut, e.lowCut, 0.01) << label;
    EXPECT_NEAR (t.highCut, e.highCut, 0.5) << label;
}
} // namespace

//==============================================================================
TEST (ToneMapping, CharacterTableAtItsExamplePoints)
{
    struct Case
    {
        const char* label;
        // Edits flat settings, so a case names just what differs from flat.
        std::function<void (Settings&)> configure;
        ToneTargets expected;
        float warmth;
    };

    // Character gains grow in proportion to Amount: Radio's band is 3 dB at 50 and 6 dB at 100.
    // Its cuts are already complete at 50, and move by ratio below that: Modern Pop at 25 is
    // halfway between 20 and 100 Hz, sqrt (20 * 100) = 44.72. User gains add to the Character's,
    // while for cuts the tighter one wins, so 500 Hz beats Radio's 300. Warmth adds up as a
    // fraction and stops at 1: 0.6 + 0.55 gives 1.0.
    const Case cases[] = {
        { "flat at Amount 0", [] (Settings&) {}, { 0, 0, 0, 1000, 0, 1000, 0, 0, 20, 20000 }, 0.0f },
        { "Natural keeps user values",
          [] (Settings& s) { s.tone_macro = 50; s.tone_low = 3; s.tone_mid = -4; s.tone_mid_freq = 700; s.tone_pres = 2; s.tone_air = -1; s.tone_warmth = 35; },
          { 3, 0, 0, 1000, -4, 700, 3, 0.5f, 20, 20000 }, 0.35f },
        { "Radio at 100",
          [] (Settings& s) { s.tone_char = 4; s.tone_macro = 100; s.tone_pres = 2; s.tone_warmth = 20; },
          { 0, 0, 6, 1500, 0, 1000, 6, 0, 300, 4000 }, 0.8f },
        { "Radio at 100, user cuts tighter",
          [] (Settings& s) { s.tone_char = 4; s.tone_macro = 100; s.tone_lcut = 500; s.tone_hcut = 3000; s.tone_warmth = 55; },
          { 0, 0, 6, 1500, 0, 1000, 4, 0, 500, 3000 }, 1.0f },
        { "Modern Pop at 25", [] (Settings& s) { s.tone_char = 1; s.tone_macro = 25; },
          { -0.5f, -1.5f, 0, 1000, 0, 1000, 1.25f, 2, 44.7214f, 20000 }, 0.05f },
        { "Modern Pop at 50", [] (Settings& s) { s.tone_char = 1; s.tone_macro = 50; },
          { -1, -3, 0, 1000, 0, 1000, 2.5f, 4, 100, 20000 }, 0.1f },
        { "Modern Pop at 100 keeps the 50 cut", [] (Settings& s) { s.tone_char = 1; s.tone_macro = 100; },
          { -2, -6, 0, 1000, 0, 1000, 5, 8, 100, 20000 }, 0.2f },
        { "R&B high cut at 25", [] (Settings& s) { s.tone_char = 2; s.tone_macro = 25; },
          { 0.75f, 0.75f, -0.5f, 800, 0, 1000, -0.25f, 0.75f, 20, 17888.5f }, 0.125f },
        { "Rap at 75", [] (Settings& s) { s.tone_char = 3; s.tone_macro = 75; },
          { -3, -3, 1.5f, 1500, 0, 1000, 6, 2.25f, 120, 20000 }, 0.225f },
        { "char below range uses Natural", [] (Settings& s) { s.tone_char = -3; s.tone_macro = 100; },
          { 0, 0, 0, 1000, 0, 1000, 2, 3, 20, 20000 }, 0.0f },
        { "char above range uses Radio", [] (Settings& s) { s.tone_char = 9; s.tone_macro = 50; },
          { 0, 0, 3, 1500, 0, 1000, 2, 0, 300, 4000 }, 0.3f },
        { "Amount above 100 is limited", [] (Settings& s) { s.tone_char = 4; s.tone_macro = 180; },
          { 0, 0, 6, 1500, 0, 1000, 4, 0, 300, 4000 }, 0.6f },
        { "Amount below 0 is limited", [] (Settings& s) { s.tone_char = 4; s.tone_macro = -40; s.tone_warmth = 10; },
          { 0, 0, 0, 1500, 0, 1000, 0, 0, 20, 20000 }, 0.1f },
    };

    for (const auto& c : cases)
    {
        Settings s = flatSettings();
        c.configure (s);
        expectTargets (mapToneTargets (s), c.expected, c.label);
        EXPECT_NEAR (toneWarmthTarget (s), c.warmth, 1e-6) << c.label;
    }
}

//==============================================================================
// The module's measured impulse response against the same sections designed by hand.
TEST (ToneModule, EqualiserResponseMatchesItsDesigns)
{
    struct Case
    {
        const char* label;
        double fs;
        std::function<void (Settings&)> configure;
        // Builds the expected sections at the rate it is given. Bands at 0 dB can be left out,
        // since they don't change the product of magnitudes.
        std::function<void (std::vector<Biquad>&, double)> design;
        // Kept apart from the sections because trim is a plain gain at every frequency.
        double trimDb;
        // Must stay below half the case's rate; at 22050 Hz that is 11025, so the list there ends
        // at 10800.
        std::vector<double> frequencies;
    };

    const Case cases[] = {
        { "every band and both cuts", 48000.0,
          [] (Settings& s) {
              s.tone_macro = 100; // Natural at e = 2: presence +2, air +3
              s.tone_low = 6; s.tone_mid = -6; s.tone_mid_freq = 1500; s.tone_pres = 3; s.tone_air = -4;
              s.tone_lcut = 200; s.tone_hcut = 8000; s.tone_trim = 3;
          },
          [] (std::vector<Biquad>& b, double fs) {
              // Presence is the user's 3 plus Natural's 2, and air is -4 plus 3. The order of the
              // sections doesn't matter, as their magnitudes are multiplied.
              b.resize (6);
              makeLowShelf (b[0], 120, 6, fs);
              makePeak (b[1], 1500, 0.9, -6, fs);
              makePeak (b[2], 4000, 1.0, 5, fs);
              makeHighShelf (b[3], 12000, -1, fs);
              makeHighPass (b[4], 200, 0.7071, fs);
              makeLowPass (b[5], 8000, 0.7071, fs);
          },
          3.0, { 30, 100, 200, 500, 1000, 1500, 3000, 4000, 6000, 8000, 12000, 16000 } },
        { "Character bands, no cuts", 48000.0,
          [] (Settings& s) { s.tone_char = 3; s.tone_macro = 75; s.tone_lcut = 20; s.tone_warmth = -22.5f; s.tone_trim = -2; },
          [] (std::vector<Biquad>& b, double fs) {
              // Rap at e = 1.5; its warmth is cancelled by the user's so the module stays linear,
              // and its 120 Hz low cut is the Character's own.
              b.resize (6);
              makeLowShelf (b[0], 120, -3, fs);
              makePeak (b[1], 300, 1.0, -3, fs);
              makePeak (b[2], 1500, 0.9, 1.5, fs);
              makePeak (b[3], 4000, 1.0, 6, fs);
              makeHighShelf (b[4], 12000, 2.25, fs);
              makeHighPass (b[5], 120, 0.7071, fs);
          },
          -2.0, { 40, 120, 300, 800, 1500, 4000, 9000, 15000 } },
        { "corners above 0.45 fs at a low rate", 22050.0,
          [] (Settings& s) { s.tone_macro = 50; s.tone_air = 6; s.tone_hcut = 15000; },
          [] (std::vector<Biquad>& b, double fs) {
              // Both the 12000 Hz shelf and the 15000 Hz cut are held at 0.45 * 22050 = 9922.5 Hz.
              // Presence has just Natural's +1 at Amount 50, and air is 6 + 1.5 = 7.5.
              b.resize (3);
              makePeak (b[0], 4000, 1.0, 1, fs);
              makeHighShelf (b[1], 0.45 * fs, 7.5, fs);
              makeLowPass (b[2], 0.45 * fs, 0.7071, fs);
          },
          0.0, { 100, 1000, 4000, 7000, 9000, 10000, 10800 } },
    };

    for (const auto& c : cases)
    {
        Settings s = flatSettings();
        c.configure (s);
        // An impulse response describes a linear system only. With any warmth left, the comparison
        // below would mean nothing, so the test stops here.
        ASSERT_EQ (toneWarmthTarget (s), 0.0f) << c.label;
        // Prepared at another rate first: a new rate must redesign every band, changed or not.
        ToneRig rig (c.fs == 96000.0 ? 48000.0 : 96000.0, s);
        rig.runSilence (0.05);
        rig.prepare (c.fs);
        rig.runSilence (0.1); // trim and cut crossfades settle; silence leaves the filter state at zero

        // The response is cut off after 32768 samples, about 0.68 s at 48000 Hz, so it must have
        // died away by then for the DFT to be complete.
        std::vector<float> left (32768, 0.0f), right (32768, 0.0f);
        left[0] = 1.0f;
        // Half the level on the right shows up channels that mix or share filter state: the two
        // responses would no longer differ by exactly a factor of two.
        right[0] = 0.5f;
        rig.run (left, right);

        std::vector<Biquad> sections;
        c.design (sections, c.fs);
        // 3 dB becomes a gain of about 1.413, and -2 dB about 0.794.
        const double trim = std::pow (10.0, c.trimDb / 20.0);

        for (double hz : c.frequencies)
        {
            // Sections in series multiply, so the expected magnitude is the trim times that of
            // each section.
            double expected = trim;
            for (const auto& f : sections)
                expected *= magnitudeAt (f, hz, c.fs);
            const double measured = std::abs (dft (left, hz, c.fs));
            // Single-precision sections near their poles drift a few hundredths of a dB at the bottom.
            const double tolerance = hz < 100.0 ? 0.1 : 0.02;
            EXPECT_NEAR (db (measured), db (expected), tolerance) << c.label << " at " << hz << " Hz";
            // The limit scales with the measured value, so it stays equally strict where the cuts
            // leave little signal.
            EXPECT_NEAR (std::abs (dft (right, hz, c.fs)), 0.5 * measured, 1e-4 * measured) << c.label << " right at " << hz;
        }
    }
}

//==============================================================================
TEST (ToneModule, FlatSettingsPassBitExactAndCutsFadeOutAtTheirLimits)
{
    struct Case
    {
        float lowCut, highCut;
        // True when the output must equal the input in every bit.
        bool exact;
    };
    const Case cases[] = {
        { 20.0f, 20000.0f, true },
        { 20.4f, 20000.0f, true },   // not above 20.5 Hz: the low cut stays faded out
        { 21.0f, 20000.0f, false },
        { 20.0f, 19950.0f, true },   // not below 19900 Hz: the high cut stays faded out
        { 20.0f, 19850.0f, false },
    };

    for (const auto& c : cases)
    {
        Settings s = flatSettings();
        s.tone_lcut = c.lowCut;
        s.tone_hcut = c.highCut;
        ToneRig rig (48000.0, s);
        // Lets cut crossfades finish, so the noise meets a settled module.
        rig.runSilence (0.2);

        const auto in = noise (4800, 11);
        auto left = in, right = in;
        rig.run (left, right);
        // Works both ways: the inexact cases fail if the cut has no effect. A difference in either
        // channel makes the left side false.
        EXPECT_EQ (left == in && right == in, c.exact) << c.lowCut << " / " << c.highCut;
    }

    // Cuts that were on glide back to their limits, fade out and leave the signal untouched.
    Settings s = flatSettings();
    s.tone_lcut = 300.0f;
    s.tone_hcut = 3000.0f;
    ToneRig rig (48000.0, s);
    auto in = noise (9600, 12);
    auto left = in, right = in;
    rig.run (left, right);
    // White noise spreads its power up to 24 kHz, so a band of 300 to 3000 Hz keeps a small share
    // of it. This proves the cuts were really on before they are released; the first 0.1 s is
    // skipped.
    EXPECT_GT (rms (in, 4800) / rms (left, 4800), 1.5);

    rig.set (flatSettings());
    in = noise (24000, 13); // 0.5 s: the glide and the crossfades finish within it
    left = in;
    right = in;
    rig.run (left, right);
    // The first 10 ms must still differ, which shows that the cuts glide away instead of switching
    // off.
    EXPECT_NE (std::vector<float> (left.begin(), left.begin() + 480), std::vector<float> (in.begin(), in.begin() + 480));
    // From 0.4 s on the match is exact, which needs the crossfades to have ended, not just come
    // close.
    EXPECT_EQ (std::vector<float> (left.begin() + 19200, left.end()), std::vector<float> (in.begin() + 19200, in.end()));
    EXPECT_EQ (left, right);
    // Exactly zero means the fade has ended, not merely become inaudible.
    EXPECT_EQ (rig.tone.lowCutEnable.current, 0.0f);
    EXPECT_EQ (rig.tone.highCutEnable.current, 0.0f);
}

//==============================================================================
TEST (ToneModule, GainStepGlidesAndSettlesInAboutATenthOfASecond)
{
    ToneRig rig;
    rig.runSilence (0.05);

    // Time for tone_low to reach a new value exactly. Blocks of 40 samples end in a short
    // sub-block, whose glide step must follow its own length.
    auto settle = [&] (float lowDb, float& afterTimeConstant) {
        Settings s = flatSettings();
        s.tone_low = lowDb;
        rig.set (s);
        // Silence is enough here, since the glide moves with the number of samples processed and
        // not with their content.
        std::vector<float> l (40), r (40);
        for (int block = 1; block < 1000; ++block)
        {
            rig.run (l, r, 40);
            if (block * 40 == 720) // one 15 ms time constant
                afterTimeConstant = rig.tone.current.low;
            // Exact equality is meant: an exponential glide only gets there because it snaps to
            // the target once close. The coefficients must have stopped moving as well.
            if (rig.tone.current.low == lowDb && ! rig.tone.coefficientsGliding)
                return block * 40 / rig.fs;
        }
        // Not settled after 999 blocks, about 0.83 s. The huge time then fails the upper limits
        // below.
        return 1.0e9;
    };

    float midway = 0.0f;
    const double up = settle (6.0f, midway);
    // Snapping within 0.1 % of the target takes ln (1000) = 6.9 time constants of 15 ms, about
    // 0.104 s.
    EXPECT_GT (up, 0.09);
    EXPECT_LT (up, 0.12);
    // After one time constant 63 % of the way is done, about 3.79 dB of 6.
    EXPECT_NEAR (midway, 6.0f * (1.0f - std::exp (-1.0f)), 0.2f);

    const double down = settle (0.0f, midway);
    // From 6 dB down to 0.001 dB takes ln (6000) = 8.7 time constants, about 0.13 s, hence the
    // later window.
    EXPECT_GT (down, 0.11); // a target of 0 dB snaps at 0.001 dB, not 0.1 %
    EXPECT_LT (down, 0.15);
    EXPECT_NEAR (midway, 6.0f * std::exp (-1.0f), 0.2f);

    // Back at 0 dB the low shelf is flat again: the module is an exact pass-through.
    const auto in = noise (2048, 21);
    auto left = in, right = in;
    rig.run (left, right);
    EXPECT_EQ (left, in);
}

TEST (ToneModule, PrepareJumpsToTheTargetsInsteadOfGliding)
{
    Settings radio = flatSettings();
    radio.tone_char = 4;
    radio.tone_macro = 100;
    ToneRig rig (48000.0, radio);
    // 32 samples are 0.67 ms, far shorter than the 15 ms time constant, so a glide could not have
    // reached the targets by the check below.
    std::vector<float> l (32), r (32);
    rig.run (l, r);
    const auto t = mapToneTargets (radio);
    expectTargets (rig.tone.current, t, "after prepare");
    EXPECT_FALSE (rig.tone.coefficientsGliding);

    rig.set (flatSettings());
    rig.run (l, r);
    EXPECT_GT (rig.tone.current.charGain, 1.0f); // gliding, not there yet
    EXPECT_TRUE (rig.tone.coefficientsGliding);

    // Calls the module directly in the middle of a glide, so no update comes between this and the
    // next run(), which sends the settings itself.
    rig.tone.prepare (44100.0);
    rig.fs = 44100.0;
    rig.run (l, r);
    expectTargets (rig.tone.current, mapToneTargets (flatSettings()), "after second prepare");
}

//==============================================================================
TEST (ToneModule, OffPassesBitExactAndOnAgainStartsFromCleanState)
{
    Settings s = flatSettings();
    s.tone_char = 4; // Radio: strong bands, both cuts and warmth
    s.tone_macro = 100;
    s.tone_trim = 2.0f;
    ToneRig rig (48000.0, s);

    // A loud low tone fills the filters and the shaper, so that state left over from it would show
    // when the module is switched on again.
    auto loud = sine (9600, 90.0, rig.fs, 0.8f);
    auto left = loud, right = loud;
    rig.run (left, right);

    Settings off = s;
    off.tone_on = false;
    rig.set (off);
    auto in = noise (4800, 31);
    left = in;
    right = in;
    rig.run (left, right);
    // Fading out over 30 ms, then untouched.
    EXPECT_NE (std::vector<float> (left.begin() + 1000, left.begin() + 1400), std::vector<float> (in.begin() + 1000, in.begin() + 1400));
    // 1440 samples are 30 ms at 48000 Hz, the length of the fade; from there the input must come
    // through untouched.
    EXPECT_EQ (std::vector<float> (left.begin() + 1440, left.end()), std::vector<float> (in.begin() + 1440, in.end()));
    EXPECT_EQ (std::vector<float> (right.begin() + 1440, right.end()), std::vector<float> (in.begin() + 1440, in.end()));

    // A fresh module with settled ramps shows what clean state gives for the same input.
    ToneRig fresh (48000.0, s);
    // Silence settles the ramps and leaves the filters at zero, so the output below has no fade in
    // it.
    fresh.runSilence (0.5);
    const auto x = sine (2400, 90.0, rig.fs, 0.8f);
    auto cleanLeft = x, cleanRight = x;
    fresh.run (cleanLeft, cleanRight);

    rig.set (s);
    left = x;
    right = x;
    rig.run (left, right);

    // Rebuilds the module's 30 ms fade-in by hand. It covers the first 1440 of the 2400 samples,
    // and the rest compares the full effect.
    LinearRamp on;
    on.setLength (0.03, rig.fs);
    on.setTarget (1.0f);
    for (size_t i = 0; i < x.size(); ++i)
    {
        const float fade = on.advance();
        // A mix of dry input and clean output: at fade 0.25 it is three quarters dry. Old filter
        // state would add a difference that neither part contains.
        const float expected = x[i] + fade * (cleanLeft[i] - x[i]);
        ASSERT_NEAR (left[i], expected, 2e-6f) << "sample " << i;
        // Both channels get the same input, so they must agree exactly, without the rounding
        // margin allowed above.
        ASSERT_EQ (left[i], right[i]);
    }
}

//==============================================================================
TEST (WarmthShaper, SmallSignalsPassAtUnityAndLargeOnesBendAsymmetrically)
{
    const double fs = 48000.0;
    struct Curve
    {
        float drive, bias, offset, norm;
    };
    // norm is the inverse of the slope of tanh (drive * (x + bias)) at x = 0, which brings small
    // signals back to unity. For w = 1: drive 4, bias 0.12, offset tanh (0.48) = 0.446 and norm 1
    // / (0.801 * 4) = 0.312.
    auto curveFor = [] (float w) {
        const float drive = 1.0f + 3.0f * w, bias = 0.12f * w, offset = std::tanh (bias * drive);
        return Curve { drive, bias, offset, 1.0f / ((1.0f - offset * offset) * drive) };
    };
    auto run = [&] (const Curve& c, const std::vector<float>& x) {
        // A new shaper for each run keeps the filter memory of one curve out of the next.
        WarmthShaper shaper;
        shaper.prepare (fs);
        std::vector<float> y (x.size());
        for (size_t i = 0; i < x.size(); ++i)
            y[i] = shaper.process (x[i], c.drive, c.bias, c.offset, c.norm);
        return y;
    };

    // The oversampling filters keep the passband at unity, and the curve's slope at 0 is 1.
    const auto quiet = sine (9600, 1000.0, fs, 1.0e-3f);
    for (float w : { 0.0f, 0.5f, 1.0f })
    {
        const auto y = run (curveFor (w), quiet);
        // The second half holds 100 whole cycles and skips the start-up of the filters. Taking a
        // ratio cancels the unscaled length of the sums.
        EXPECT_NEAR (db (std::abs (dft (y, 1000.0, fs, 4800)) / std::abs (dft (quiet, 1000.0, fs, 4800))), 0.0, 0.05) << w;
    }

    // Loud: the bias pushes the positive half into the bend earlier than the negative half.
    const auto loud = sine (9600, 200.0, fs, 0.5f);
    const auto y = run (curveFor (1.0f), loud);
    const float top = *std::max_element (y.begin() + 4800, y.end());
    const float bottom = -*std::min_element (y.begin() + 4800, y.end());
    // For w = 1 and x = 0.5, (tanh (drive * (x + bias)) - offset) * norm is about 0.17, and for x
    // = -0.5 about -0.42. That is a ratio near 2.5, well clear of the 1.5 asked for.
    EXPECT_LT (top, 0.3f);
    EXPECT_GT (bottom / top, 1.5f);
}

TEST (ToneModule, WarmthAddsHarmonicsAndKeepsTheLevel)
{
    const double fs = 48000.0;
    const auto x = sine (96000, 1000.0, fs, 0.3f);
    // The 24000 samples left hold 500 whole cycles of the tone, so the fundamental cancels out of
    // the sums at 2000 and 3000 Hz and doesn't pass for a harmonic.
    const size_t from = 72000; // the last 0.5 s, after the compensation settled

    struct Result
    {
        // second and third are relative to the fundamental in the same output, so a change of
        // level doesn't alter them; levelDb compares output with input.
        double second, third, levelDb;
    };
    auto measure = [&] (float warmth) {
        Settings s = flatSettings();
        s.tone_warmth = warmth;
        ToneRig rig (fs, s);
        auto left = x, right = x;
        rig.run (left, right);
        const double fundamental = std::abs (dft (left, 1000.0, fs, from));
        return Result { db (std::abs (dft (left, 2000.0, fs, from)) / fundamental),
                        db (std::abs (dft (left, 3000.0, fs, from)) / fundamental),
                        db (rms (left, from) / rms (x, from)) };
    };

    const auto none = measure (0.0f);
    const auto some = measure (40.0f);
    const auto full = measure (100.0f);

    // Without warmth nothing bends the signal, and what remains at 2000 Hz is rounding.
    EXPECT_LT (none.second, -120.0);
    EXPECT_GT (some.second, -50.0); // the bias makes even harmonics
    EXPECT_GT (some.third, -50.0);
    EXPECT_GT (full.second, some.second);
    EXPECT_GT (full.third, some.third);

    // The curve has unit slope at 0: a quiet signal needs no compensation even at full warmth.
    {
        Settings s = flatSettings();
        s.tone_warmth = 100.0f;
        ToneRig rig (fs, s);
        auto left = sine (48000, 1000.0, fs, 1.0e-3f), right = left;
        rig.run (left, right);
        EXPECT_NEAR (rig.tone.compensationTarget, 1.0f, 0.01f);
    }

    EXPECT_NEAR (none.levelDb, 0.0, 1e-6);
    // Bending lowers the peaks, so without compensation the level would drop as warmth rises; half
    // a dB is the allowed remainder.
    EXPECT_NEAR (some.levelDb, 0.0, 0.5);
    EXPECT_NEAR (full.levelDb, 0.0, 0.5);
}

TEST (ToneModule, SilenceKeepsTheCompensationTarget)
{
    Settings s = flatSettings();
    s.tone_warmth = 80.0f;
    ToneRig rig (48000.0, s);

    // Silence from the start: no level to compare, the target stays at unity.
    std::vector<float> left (24000, 0.0f), right (24000, 0.0f);
    rig.run (left, right);
    // Exact, because with no level to compare the target must not be touched at all.
    EXPECT_EQ (rig.tone.compensationTarget, 1.0f);
    // The curve is biased, so this also shows that the bias leaves no constant offset: silence in
    // gives exact zeros out.
    for (float v : left)
        ASSERT_EQ (v, 0.0f);

    left = sine (48000, 500.0, rig.fs, 0.5f);
    right = left;
    rig.run (left, right);
    for (float v : left)
        ASSERT_TRUE (std::isfinite (v));
    const float held = rig.tone.compensationTarget;
    // The target must have moved clearly away from 1, or the check that it holds would pass even
    // if it had been reset.
    EXPECT_GT (std::abs (held - 1.0f), 0.05f);

    // A long silence after it: the powers fall below the floor and the target holds;
    // the gain keeps gliding to it.
    rig.tone.compensationGain = 1.0f;
    // Ten seconds, long enough for the measured powers to fall below the floor and for the gain to
    // travel back.
    left.assign (480000, 0.0f);
    right = left;
    rig.run (left, right);
    // A little drift is allowed, since the target may still move while the powers are falling
    // towards the floor.
    EXPECT_NEAR (rig.tone.compensationTarget, held, 1e-3f);
    EXPECT_NEAR (rig.tone.compensationGain, rig.tone.compensationTarget, 1e-4f);
    for (float v : left)
        ASSERT_TRUE (std::isfinite (v));
}
