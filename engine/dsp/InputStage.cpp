/*
 * Conditions the input in place: optional mono sum, gain with polarity, high-pass, then a slow
 * level correction. The order of calls matters, since prepare invalidates the filter design and
 * the following update creates it for the new rate. Level is measured after the filter but before
 * the correction gain, so the correction does not feed back into its own measurement.
 */
#include "InputStage.h"

#include "FastMath.h"
#include "WideLoops.h"

#include <algorithm>
#include <cmath>

namespace tl
{

void InputStage::prepare (double fs)
{
    sampleRate = fs;
    gainRamp.setLength (0.02, fs);
    gainRamp.snapTo (1.0f);
    // A 300 ms time constant for both the power average and the correction in decibels.
    powerCoeff = gainCoeff = (float) std::exp (-1.0 / (0.3 * fs));
    designedFrequency = -1.0f; // the next update designs the filters for this rate
    reset();
}

void InputStage::reset() noexcept
{
    for (auto& section : highPass)
        section.clear();
    levelPower = 0.0f;
    autoLevelDb = autoLevelTargetDb = 0.0f;
    autoLevelGain = 1.0f;
}

void InputStage::update (const Settings& s) noexcept
{
    const float g = (float) std::pow (10.0, (double) s.in_gain * 0.05);
    // Inverting polarity ramps the gain through zero, for instance from 1 to -1 over 20 ms, which
    // avoids a hard jump.
    gainRamp.setTarget (s.in_phase ? -g : g);

    monoSum = s.in_mono;
    autoLevelOn = s.in_autolevel;

    // Redesigns only when frequency or slope changes, so frequent updates cost little.
    if (s.in_hpf_freq == designedFrequency && s.in_hpf_slope == designedSlope)
        return;
    designedFrequency = s.in_hpf_freq;
    designedSlope = s.in_hpf_slope;
    designHighPass (s.in_hpf_freq, s.in_hpf_slope);
}

void InputStage::designHighPass (float hz, int slope) noexcept
{
    // makeHighPass limits to 5 .. 0.45 fs; alpha = sin w0 / (2 Q).
    for (int ch = 0; ch < 2; ++ch)
    {
        Biquad& first = highPass[ch * 2];
        Biquad& second = highPass[ch * 2 + 1];
        if (slope == 1) // fourth-order Butterworth as two sections
        {
            // The two Q values belong together: only this pair in series gives the Butterworth
            // response.
            makeHighPass (first, hz, 0.5412, sampleRate);
            makeHighPass (second, hz, 1.3066, sampleRate);
        }
        else
        {
            makeHighPass (first, hz, 0.7071, sampleRate);
            second.makeIdentity();
        }
    }
}

template <bool secondSections>
TL_ALWAYS_INLINE void InputStage::processWith (float* left, float* right, int n) noexcept
{
    // The factor 0.5 averages the two channels inside the smoother: a steady 0.5 on both settles
    // at a power of 0.25.
    const float powerK = (1.0f - powerCoeff) * 0.5f;
    const float gainK = 1.0f - gainCoeff;

    // Local copies keep the states in registers (the output stores could alias members).
    Biquad hp0 = highPass[0], hp1 = highPass[1], hp2 = highPass[2], hp3 = highPass[3];
    LinearRamp ramp = gainRamp;
    float power = levelPower, levelDb = autoLevelDb, targetDb = autoLevelTargetDb, levelGain = autoLevelGain;
    const float coeffP = powerCoeff, coeffG = gainCoeff;

    for (int i = 0; i < n; ++i)
    {
        float xL = left[i], xR = right[i];
        if (monoSum)
            xL = xR = (left[i] + right[i]) * 0.5f;

        const float g = ramp.advance();
        float yL = hp0.process (g * xL);
        float yR = hp2.process (g * xR);
        if constexpr (secondSections)
        {
            yL = hp1.process (yL);
            yR = hp3.process (yR);
        }

        power = (yL * yL + yR * yR) * powerK + coeffP * power;

        // The index restarts with each call, so the first sample of a block refreshes the gain. At
        // 48 kHz the correction moves at most about 0.03 dB in 16 samples, so the steps stay
        // small.
        if (i % levelInterval == 0)
        {
            if (autoLevelOn)
            {
                // The floor keeps the logarithm away from zero on silence. A level of -24 dB gives
                // a target of +6, while -40 would ask for +22 and is held to +12.
                const float level = 10.0f * fastmath::log10 (std::max (1.0e-14f, power));
                // Below the hold level pauses keep the last target instead of pumping up.
                if (level > holdBelowDb)
                    targetDb = std::clamp (targetLevelDb - level, -maxCorrectionDb, maxCorrectionDb);
            }
            else
            {
                // Switching off glides the correction back to 0 dB instead of dropping it at once.
                targetDb = 0.0f;
            }
            levelGain = fastmath::dbToGain (levelDb);
        }

        left[i] = yL * levelGain;
        right[i] = yR * levelGain;

        levelDb = gainK * targetDb + coeffG * levelDb;
    }

    highPass[0] = hp0; highPass[1] = hp1; highPass[2] = hp2; highPass[3] = hp3;
    gainRamp = ramp;
    levelPower = power;
    autoLevelDb = levelDb;
    autoLevelTargetDb = targetDb;
    autoLevelGain = levelGain;
}

TL_ALWAYS_INLINE void InputStage::processBody (float* left, float* right, int n) noexcept
{
    // The second sections of the 12 dB slope are the identity: skipped once their state is clear.
    if (highPass[1].passesUnchanged() && highPass[3].passesUnchanged())
        processWith<false> (left, right, n);
    else
        processWith<true> (left, right, n);
}

TL_WIDE_DISPATCH (void, InputStage, process, (float* left, float* right, int n), (left, right, n))

} // namespace tl
