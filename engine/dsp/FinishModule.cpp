/*
 * Colours and widens a stereo block in place, then crossfades the result against the dry input.
 * The prepare step sizes the delay lines and designs the filters for the sample rate, so it has to
 * come before audio; update only moves ramp targets, which the audio loop then follows sample by
 * sample. processBody cuts a call into slices, and processSlice copies each slice into work
 * arrays, lets the stages rewrite that copy in turn and mixes it back at the end. The stages share
 * scratch arrays, while filters, ramps, oscillators and delay lines carry their state from slice
 * to slice.
 */
#include "FinishModule.h"

#include "FastMath.h"
#include "WideLoops.h"

#include <algorithm>
#include <cmath>

namespace tl
{

namespace
{
constexpr double rampSeconds = 0.03;

// Advances a stage's ramp; the stage runs while its amount is above 0 or still moving.
inline bool stageActive (LinearRamp& ramp, float& amount) noexcept
{
    // The call itself moves the ramp, so a stage must ask exactly once per sample or its fade runs
    // at the wrong speed. The last sample of a fade-out lands on 0 with nothing remaining and
    // already counts as inactive.
    amount = ramp.advance();
    return amount > 0.0f || ramp.remaining > 0;
}

// Telephone-style 7-bit word: k / 127 with k rounded half away from zero. k stops at ±63
// because a saturated tanh would otherwise round to 64 and break the ±0.5 bound.
inline float lofiWord (float band) noexcept
{
    // For example, a band value of 0.1 gives tanh(0.32) = 0.31, times 63.5 is 19.7, rounded to 20,
    // so the word is 20 / 127 = 0.157.
    const float k = std::round (fastmath::tanh (3.2f * band) * 63.5f);
    return std::clamp (k, -63.0f, 63.0f) / 127.0f;
}

} // namespace

// Leaves every effect amount at zero with width and trim at unity, so the next update fades from
// neutral to the user's settings. Filter coefficients, delay lengths and ramp lengths all depend
// on the rate, so a rate change needs this call again.
void FinishModule::prepare (double fs)
{
    sampleRate = fs;

    // At 48 kHz this asks for 1444 samples, while the longest doubler delay is about 0.0195 s or
    // 936 samples. The tape lines ask for 484 and need about 62. Raising a delay or modulation
    // depth in processSlice means checking these lengths too.
    for (auto& line : doublerLines)
        line.prepare ((int) (0.03 * fs) + 4);
    for (auto& line : tapeLines)
        line.prepare ((int) (0.01 * fs) + 4);

    doublerLfoA.increment = 0.7 / fs;
    doublerLfoB.increment = 0.53 / fs;
    doublerLfoB.phase = 0.4; // keeps the two doubler voices out of step
    wow.increment = 0.5 / fs;
    flutter.increment = 7.0 / fs;

    for (auto* ramp : { &exciteRamp, &doublerRamp, &widthRamp, &trimRamp, &onRamp, &lofiRamp, &tapeRamp, &megaphoneRamp })
        ramp->setLength (rampSeconds, fs);
    widthRamp.snapTo (1.0f);
    trimRamp.snapTo (1.0f);
    // The on/off ramp starts at its final value, so a module that is already on does not fade in
    // after prepare.
    onRamp.snapTo (isOn ? 1.0f : 0.0f);
    for (auto* ramp : { &exciteRamp, &doublerRamp, &lofiRamp, &tapeRamp, &megaphoneRamp })
        ramp->snapTo (0.0f);

    for (auto* f : { &exciterLeft1, &exciterLeft2, &exciterRight1, &exciterRight2 })
        makeHighPass (*f, 4000.0, 0.7071, fs);
    for (auto* f : { &lofiHighPassLeft, &lofiHighPassRight })
        makeHighPass (*f, 400.0, 0.7071, fs);
    for (auto* f : { &lofiLowPassLeft, &lofiLowPassRight })
        makeLowPass (*f, 3400.0, 0.7071, fs);
    for (auto* f : { &megaHighPassLeft, &megaHighPassRight })
        makeHighPass (*f, 700.0, 0.9, fs);
    for (auto* f : { &megaLowPassLeft, &megaLowPassRight })
        makeLowPass (*f, 2800.0, 2.0, fs);
    for (auto* f : { &tapeLowPassLeft, &tapeLowPassRight })
        makeLowPass (*f, 11000.0, 0.7071, fs);

    // Sample-and-hold at about 11025 Hz whatever the host rate.
    holdFactor = std::max (1, (int) std::lround (fs / 11025.0));
    reset();
}

// Turns settings into ramp targets and touches no audio state. Repeating it with the same settings
// is harmless, because a ramp ignores a target it already has. Percentages become factors here:
// 0..1 for exciter and doubler, 0..2 for width.
void FinishModule::update (const Settings& s) noexcept
{
    isOn = s.fin_on;
    onRamp.setTarget (isOn ? 1.0f : 0.0f);

    const FinishTargets t = mapFinishTargets (s);
    exciteRamp.setTarget (t.excite / 100.0f);
    doublerRamp.setTarget (t.doubler / 100.0f);
    widthRamp.setTarget (t.width / 100.0f);

    // Only the picked Character's stage gets the amount, so a change fades one out and the next in.
    const int c = finishCharacterIndex (s);
    // Subtle and Wide Pop leave all three colour stages at 0, since their macro already went into
    // the exciter, doubler and width targets above. With Tape and a macro of 50, only tapeRamp
    // heads for 0.5.
    const float m = finishAmount (s) / 100.0f;
    lofiRamp.setTarget (c == finishLoFiPhone ? m : 0.0f);
    tapeRamp.setTarget (c == finishTape ? m : 0.0f);
    megaphoneRamp.setTarget (c == finishMegaphone ? m : 0.0f);

    // Decibels to linear gain: a trim of -6 gives 10^-0.3, about 0.5.
    trimRamp.setTarget ((float) std::pow (10.0, (double) s.fin_trim * 0.05));
}

// Clears the audio memory only. Ramps and oscillator phases keep their values, so a reset in the
// middle of playback does not make parameters jump.
void FinishModule::reset() noexcept
{
    for (auto& line : doublerLines)
        line.clear();
    for (auto& line : tapeLines)
        line.clear();
    for (auto* f : { &exciterLeft1, &exciterLeft2, &exciterRight1, &exciterRight2,
                     &lofiHighPassLeft, &lofiLowPassLeft, &lofiHighPassRight, &lofiLowPassRight,
                     &megaHighPassLeft, &megaLowPassLeft, &megaHighPassRight, &megaLowPassRight,
                     &tapeLowPassLeft, &tapeLowPassRight })
        f->clear();
    holdCounter = 0;
    heldLeft = heldRight = 0.0f;
}

TL_ALWAYS_INLINE void FinishModule::processBody (float* left, float* right, int n) noexcept
{
    // Fully off means the buffers stay untouched and no state advances, neither ramps nor
    // oscillators. The flag records that the delay lines and filters now hold old audio.
    if (onRamp.restsAtZero())
    {
        needsReset = true;
        return;
    }
    // The clearing waits until the module is switched on again, and happens before the first wet
    // sample, so no sound from before the pause leaks into the fade-in.
    if (needsReset)
    {
        reset();
        needsReset = false;
    }

    // Each stage runs as its own pass over the slice (a stage depends only on its own state and
    // on the stages before it), and within a stage the recursive filters and the tanh and sine
    // work sit in separate loops, so independent work of neighbouring samples overlaps. Every
    // sample still sees the same operations in the same order as the one-sample form.
    for (int start = 0; start < n; start += maxSlice)
    {
        // The work arrays hold maxSlice samples, so a slice may not be longer. A call of 600
        // samples runs as 256, 256 and 88.
        const int m = std::min (maxSlice, n - start);
        processSlice (left + start, right + start, m);
    }
}

// Works on l and r as the wet signal, while left and right keep the dry input until the last loop
// needs it for the crossfade. Requires m to be at most maxSlice.
TL_ALWAYS_INLINE void FinishModule::processSlice (float* left, float* right, int m) noexcept
{
    const float samplesPerMs = (float) (0.001 * sampleRate);
    const float fs = (float) sampleRate;
    float* const l = workLeft;
    float* const r = workRight;
    float* const amt = workAmount;
    bool* const act = workActive;
    float* const uL = workA;
    float* const uR = workB;

    std::copy (left, left + m, l);
    std::copy (right, right + m, r);

    // Lo-fi.
    {
        Biquad hpL = lofiHighPassLeft, lpL = lofiLowPassLeft, hpR = lofiHighPassRight, lpR = lofiLowPassRight;
        LinearRamp ramp = lofiRamp;
        for (int i = 0; i < m; ++i)
        {
            float a = 0.0f;
            if (! stageActive (ramp, a))
                continue;
            // The counter wraps at holdFactor, and a new word is taken where it stood at 0. With a
            // factor of 4, samples 0, 4 and 8 load a word and the ones between repeat it.
            const int phase = holdCounter;
            if (++holdCounter >= holdFactor)
                holdCounter = 0;
            // The band filters run every sample; only the held word waits for its slot.
            const float bandL = lpL.process (hpL.process (l[i]));
            const float bandR = lpR.process (hpR.process (r[i]));
            if (phase == 0)
            {
                heldLeft = lofiWord (bandL);
                heldRight = lofiWord (bandR);
            }
            // Linear blend from the signal so far to the stage's output: a = 0 leaves it alone, a
            // = 1 replaces it. Tape and megaphone blend the same way.
            l[i] += (heldLeft - l[i]) * a;
            r[i] += (heldRight - r[i]) * a;
        }
        lofiHighPassLeft = hpL; lofiLowPassLeft = lpL; lofiHighPassRight = hpR; lofiLowPassRight = lpR;
        lofiRamp = ramp;
    }

    // Tape. Wow and flutter keep turning while the stage rests.
    {
        bool any = false;
        LinearRamp ramp = tapeRamp;
        Oscillator wowL = wow, flutterL = flutter;
        for (int i = 0; i < m; ++i)
        {
            wowL.advance();
            flutterL.advance();
            phaseA[i] = wowL.phase;
            phaseB[i] = flutterL.phase;
            act[i] = stageActive (ramp, amt[i]);
            any = any || act[i];
        }
        tapeRamp = ramp;
        wow = wowL;
        flutter = flutterL;
        if (any)
        {
            // Each sine is shifted to 0..2, so flutter adds 0 to 0.1 ms and wow 0 to 1.2 ms. The
            // amount scales the delay as well, so the pitch movement grows with the fade; at full
            // amount the peak is 1.3 ms, about 62 samples at 48 kHz.
            for (int i = 0; i < m; ++i)
                uL[i] = ((fastmath::sin2PiFast (phaseB[i]) + 1.0f) * 0.05f + (fastmath::sin2PiFast (phaseA[i]) + 1.0f) * 0.6f) * amt[i] * samplesPerMs;
            for (int i = 0; i < m; ++i)
            {
                if (! act[i])
                    continue;
                tapeLines[0].push (l[i]);
                tapeLines[1].push (r[i]);
                // uL holds the delay on entry and the left output afterwards, so the delay must be
                // saved before the write. Both channels use the same value, which keeps them
                // aligned with each other.
                const float delay = uL[i];
                uL[i] = tapeLines[0].readFractional (delay);
                uR[i] = tapeLines[1].readFractional (delay);
            }
            // Every lane, so the pass vectorises; the inactive ones are not read.
            for (int i = 0; i < m; ++i)
            {
                // Dividing by the drive keeps quiet signals near unity gain and lowers only the
                // ceiling. At full amount the drive is 2.5 and the output stays within about 0.4.
                const float drive = 1.0f + 1.5f * amt[i];
                uL[i] = fastmath::tanhFast (drive * uL[i]) / drive;
                uR[i] = fastmath::tanhFast (drive * uR[i]) / drive;
            }
            Biquad lpL = tapeLowPassLeft, lpR = tapeLowPassRight;
            for (int i = 0; i < m; ++i)
            {
                if (! act[i])
                    continue;
                const float a = amt[i];
                const float zL = lpL.process (uL[i]);
                const float zR = lpR.process (uR[i]);
                l[i] += (zL - l[i]) * a;
                r[i] += (zR - r[i]) * a;
            }
            tapeLowPassLeft = lpL; tapeLowPassRight = lpR;
        }
    }

    // Megaphone.
    {
        bool any = false;
        Biquad hpL = megaHighPassLeft, lpL = megaLowPassLeft, hpR = megaHighPassRight, lpR = megaLowPassRight;
        LinearRamp ramp = megaphoneRamp;
        for (int i = 0; i < m; ++i)
        {
            act[i] = stageActive (ramp, amt[i]);
            if (! act[i])
                continue;
            any = true;
            // Band-limiting comes before the clipping, so the tanh below is driven only by what
            // passes the band.
            uL[i] = lpL.process (hpL.process (l[i]));
            uR[i] = lpR.process (hpR.process (r[i]));
        }
        megaHighPassLeft = hpL; megaLowPassLeft = lpL; megaHighPassRight = hpR; megaLowPassRight = lpR;
        megaphoneRamp = ramp;
        if (any)
        {
            for (int i = 0; i < m; ++i)
            {
                uL[i] = fastmath::tanhFast (12.0f * uL[i]);
                uR[i] = fastmath::tanhFast (12.0f * uR[i]);
            }
            for (int i = 0; i < m; ++i)
            {
                if (! act[i])
                    continue;
                const float a = amt[i];
                // Hard drive with a fixed ceiling of 1.4 / 6, about 0.23. A filtered value of 0.05
                // becomes tanh(0.6) = 0.54 and leaves as 0.125.
                l[i] += (1.4f * uL[i] / 6.0f - l[i]) * a;
                r[i] += (1.4f * uR[i] / 6.0f - r[i]) * a;
            }
        }
    }

    // Exciter: uL/uR hold the first high-pass, hL/hR-based shaping goes through the second.
    {
        bool any = false;
        Biquad e1L = exciterLeft1, e1R = exciterRight1, e2L = exciterLeft2, e2R = exciterRight2;
        LinearRamp ramp = exciteRamp;
        for (int i = 0; i < m; ++i)
        {
            act[i] = stageActive (ramp, amt[i]);
            if (! act[i])
                continue;
            any = true;
            uL[i] = e1L.process (l[i]);
            uR[i] = e1R.process (r[i]);
        }
        if (any)
        {
            float* const sL = workShapedLeft;
            float* const sR = workShapedRight;
            for (int i = 0; i < m; ++i)
            {
                // Subtracting the input takes part of the undistorted signal back out of the
                // shaped one. For 0.1 the result is 0.444 * tanh(0.9) - 0.1, about 0.22.
                sL[i] = (4.0f / 9.0f) * fastmath::tanhFast (9.0f * uL[i]) - uL[i];
                sR[i] = (4.0f / 9.0f) * fastmath::tanhFast (9.0f * uR[i]) - uR[i];
            }
            for (int i = 0; i < m; ++i)
            {
                if (! act[i])
                    continue;
                const float a = amt[i];
                const float qL = e2L.process (sL[i]);
                const float qR = e2R.process (sR[i]);
                // Unlike the colour stages this one adds to the signal instead of replacing it, so
                // the original stays at full level. The second high-pass has removed the low
                // products of the shaping first.
                l[i] += (0.15f * uL[i] + 0.8f * qL) * a;
                r[i] += (0.15f * uR[i] + 0.8f * qR) * a;
            }
        }
        exciterLeft1 = e1L; exciterRight1 = e1R; exciterLeft2 = e2L; exciterRight2 = e2R;
        exciteRamp = ramp;
    }

    // Doubler: the lines always fill, so raising the amount starts without a gap.
    {
        bool any = false;
        LinearRamp ramp = doublerRamp;
        Oscillator lfoA = doublerLfoA, lfoB = doublerLfoB;
        for (int i = 0; i < m; ++i)
        {
            amt[i] = ramp.advance();
            lfoA.advance();
            lfoB.advance();
            phaseA[i] = lfoA.phase;
            phaseB[i] = lfoB.phase;
            any = any || amt[i] > 0.0f;
        }
        doublerRamp = ramp;
        doublerLfoA = lfoA;
        doublerLfoB = lfoB;
        if (any)
            for (int i = 0; i < m; ++i)
            {
                // At 48 kHz the first voice swings around 576 samples by about 58, the second
                // around 864 by 72.
                uL[i] = (0.0012f * fastmath::sin2PiFast (phaseA[i]) + 0.012f) * fs;
                uR[i] = (0.0015f * fastmath::sin2PiFast (phaseB[i]) + 0.018f) * fs;
            }
        float* const mono = workShapedLeft;
        // Both voices are fed from the mid signal, taken before the loop below changes l and r.
        for (int i = 0; i < m; ++i)
            mono[i] = 0.5f * (l[i] + r[i]);
        if (any)
        {
            float* const first = workDoubledA;
            float* const second = workDoubledB;
            doublerLines[0].delayFractionalBlock (mono, uL, first, m);
            doublerLines[1].delayFractionalBlock (mono, uR, second, m);
            for (int i = 0; i < m; ++i)
            {
                const float d = amt[i];
                if (d > 0.0f)
                {
                    // The difference goes to left and right with opposite signs, so l + r stays
                    // the same and the effect cancels in a mono sum. It is pure side signal, which
                    // the width factor below scales too.
                    const float diff = (first[i] - second[i]) * 0.45f * d;
                    l[i] += diff;
                    r[i] -= diff;
                }
            }
        }
        else
        {
            doublerLines[0].pushBlock (mono, m);
            doublerLines[1].pushBlock (mono, m);
        }
    }

    // The scratch arrays now carry the three ramps; fill advances each by exactly m samples.
    float* const widthAt = uL; // free again
    float* const trimAt = uR;
    float* const onAt = amt;
    widthRamp.fill (widthAt, m);
    trimRamp.fill (trimAt, m);
    onRamp.fill (onAt, m);
    for (int i = 0; i < m; ++i)
    {
        // Width 1 gives back l and r, 0 gives mono. With l = 0.8, r = 0.4 and width 1.5, mid is
        // 0.6 and side 0.3, so the outputs are 0.9 and 0.3.
        const float mid = 0.5f * (l[i] + r[i]);
        const float side = 0.5f * (l[i] - r[i]) * widthAt[i];

        const float g = trimAt[i];
        const float o = onAt[i];
        const float xL = left[i], xR = right[i];
        left[i] = xL + o * (g * (mid + side) - xL);
        right[i] = xR + o * (g * (mid - side) - xR);
    }
}

TL_WIDE_DISPATCH (void, FinishModule, process, (float* left, float* right, int n), (left, right, n))

} // namespace tl
