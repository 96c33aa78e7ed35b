/*
 * Shapes a stereo signal in place with equaliser bands, low and high cuts, saturation with level
 * compensation, trim and an on/off crossfade. update turns settings into targets without touching
 * the filters; processBody then cuts the audio into sub-blocks, and stepCoefficients moves the
 * gliding values a step and redesigns the affected bands before processSubBlock filters the
 * samples. Filter and power state carries over from one sub-block to the next, so each pass loads
 * it into locals and stores it back. prepare has to come first, because the designs and time
 * constants depend on the sample rate.
 */
#include "ToneModule.h"

#include "FastMath.h"
#include "WideLoops.h"

#include <algorithm>
#include <cmath>

namespace tl
{

namespace
{
constexpr double twoPi = 6.283185307179586;

// The ten gliding values, in the order of ToneTargets.
constexpr float ToneTargets::* toneFields[] = {
    &ToneTargets::low,      &ToneTargets::body,    &ToneTargets::charGain, &ToneTargets::charFreq,
    &ToneTargets::mid,      &ToneTargets::midFreq, &ToneTargets::presence, &ToneTargets::air,
    &ToneTargets::lowCut,   &ToneTargets::highCut,
};
constexpr int numFields = (int) (sizeof (toneFields) / sizeof (toneFields[0]));
// Indexes into toneFields and the changed flags, so the order here has to match that table entry
// for entry.
enum Field { fLow, fBody, fCharGain, fCharFreq, fMid, fMidFreq, fPresence, fAir, fLowCut, fHighCut };

// Copies the five coefficients and leaves the rest of the target filter alone. Assigning the whole
// Biquad would also overwrite the right channel's running state with the left's.
inline void copyCoefficients (Biquad& to, const Biquad& from) noexcept
{
    to.b0 = from.b0; to.b1 = from.b1; to.b2 = from.b2; to.a1 = from.a1; to.a2 = from.a2;
}
} // namespace

//==============================================================================
void WarmthShaper::prepare (double sampleRate) noexcept
{
    // Fourth-order Butterworth low-pass at the doubled rate, for both interpolation and decimation.
    const double oversampledRate = 2.0 * sampleRate;
    // At 48 kHz the corner is 20160 Hz, below the original Nyquist frequency of 24 kHz, while the
    // stages themselves run at 96 kHz.
    const double corner = 0.42 * sampleRate;
    makeLowPass (stages[0], corner, 0.5412, oversampledRate);
    makeLowPass (stages[1], corner, 1.3066, oversampledRate);
    makeLowPass (stages[2], corner, 0.5412, oversampledRate);
    makeLowPass (stages[3], corner, 1.3066, oversampledRate);
}

void WarmthShaper::clear() noexcept
{
    for (auto& stage : stages)
        stage.clear();
}

float WarmthShaper::process (float x, float drive, float bias, float offset, float norm) noexcept
{
    // Zero-stuffing: the doubled first sample keeps the passband at unity gain.
    const float up0 = stages[1].process (stages[0].process (2.0f * x));
    const float up1 = stages[1].process (stages[0].process (0.0f));

    // The caller passes the curve's value at zero input as offset and the inverse of its slope
    // there as norm, so silence stays at zero and quiet signals keep unity gain.
    const float shaped0 = (fastmath::tanhFast ((up0 + bias) * drive) - offset) * norm;
    const float shaped1 = (fastmath::tanhFast ((up1 + bias) * drive) - offset) * norm;

    const float out = stages[3].process (stages[2].process (shaped0));
    // The second output is dropped to return to the original rate, but the filters must still take
    // the sample: their state advances at the doubled rate.
    stages[3].process (stages[2].process (shaped1));
    return out;
}

//==============================================================================
void ToneModule::prepare (double fs)
{
    sampleRate = fs;

    for (auto& shaper : shapers)
        shaper.prepare (fs);

    // Pole of a 10 Hz high-pass: at 48 kHz this is exp(-0.00131), about 0.9987.
    const float dcCoefficient = (float) std::exp (-twoPi * 10.0 / fs);
    for (auto& blocker : dcBlockers)
        blocker.coefficient = dcCoefficient;
    // Smoothing over 0.4 s for the power measurement, 19200 samples at 48 kHz.
    powerCoefficient = (float) std::exp (-1.0 / (0.4 * fs));

    trimRamp.setLength (0.02, fs);
    trimRamp.snapTo (1.0f);
    onRamp.setLength (0.03, fs);
    // Starts at the end of the fade that matches the current switch state, so no crossfade plays
    // after preparing.
    onRamp.snapTo (isOn ? 1.0f : 0.0f);
    warmthRamp.setLength (0.02, fs);
    lowCutEnable.setLength (0.02, fs);
    highCutEnable.setLength (0.02, fs);

    // Makes the next stepCoefficients call jump to the targets and redesign every band, since
    // designs made for another sample rate no longer hold.
    snapCoefficients = true;
    reset();
}

void ToneModule::update (const Settings& s) noexcept
{
    isOn = s.tone_on;
    onRamp.setTarget (isOn ? 1.0f : 0.0f);

    // Only the targets change here. The values in use follow them in stepCoefficients, so a
    // settings change causes no jump in the filters.
    targets = mapToneTargets (s);
    coefficientsGliding = true;

    warmthRamp.setTarget (toneWarmthTarget (s));
    // Decibels to linear gain: -6 dB gives 10^-0.3, about 0.501.
    trimRamp.setTarget (std::pow (10.0f, s.tone_trim * 0.05f));
}

// Clears signal history and returns the compensation to unity. The gliding values and the ramps
// stay where they are, so this can run when the module is switched back on without losing its
// settings.
void ToneModule::reset() noexcept
{
    for (auto& channel : bands)
        for (auto& band : channel)
            band.clear();
    for (auto& shaper : shapers)
        shaper.clear();
    for (auto& blocker : dcBlockers)
        blocker.previousInput = blocker.previousOutput = 0.0f;
    inputPower = outputPower = 0.0f;
    compensationGain = compensationTarget = 1.0f;
}

TL_ALWAYS_INLINE void ToneModule::processBody (float* left, float* right, int n) noexcept
{
    // Fully off with no fade pending: the buffers stay untouched, and neither ramps nor
    // coefficients advance. The filter state goes stale meanwhile, hence the reset before the next
    // active block.
    if (onRamp.current == 0.0f && onRamp.target == 0.0f)
    {
        needsReset = true;
        return;
    }
    if (needsReset)
    {
        reset();
        needsReset = false;
    }

    for (int start = 0; start < n; start += subBlockSize)
    {
        // The last sub-block may be short: 70 samples run as 32, 32 and 6. stepCoefficients takes
        // the length, so the glide speed does not depend on how the blocks are cut.
        const int m = std::min (subBlockSize, n - start);
        if (coefficientsGliding || snapCoefficients)
            stepCoefficients (m);
        processSubBlock (left + start, right + start, m);
    }
}

// Moves each gliding value the fraction b of its remaining distance to the target. With a 15 ms
// time constant at 48 kHz, tau is 720 samples, so a full sub-block of 32 gives b = 1 - exp(-32 /
// 720), about 0.043. A snap uses b = 1.
void ToneModule::stepCoefficients (int m) noexcept
{
    float b = 1.0f;
    if (! snapCoefficients)
    {
        if (m < 1)
            return;
        const float tau = (float) (0.015 * sampleRate);
        b = 1.0f - std::exp (-(float) m / tau);
    }

    bool changed[numFields];
    bool gliding = false;
    for (int i = 0; i < numFields; ++i)
    {
        const auto field = toneFields[i];
        const float old = current.*field;
        const float target = targets.*field;
        float u = old + (target - old) * b;
        // An exponential approach would creep on for a long time, so the value lands once it is
        // close: within 1 Hz of a 1000 Hz target, or 0.001 dB of a 0 dB one. Landing is what ends
        // the gliding and the redesigns.
        if (std::abs (u - target) < 0.001f * std::max (std::abs (target), 1.0f))
            u = target;
        current.*field = u;
        // A snap marks even unchanged values, because the sample rate behind their designs may
        // have changed.
        changed[i] = snapCoefficients || u != old;
        gliding = gliding || u != target;
    }
    snapCoefficients = false;
    coefficientsGliding = gliding;

    // The thresholds sit just inside the neutral 20 Hz and 20 kHz, so a cut at rest is mixed out
    // entirely, and one that moves away fades in through its ramp.
    lowCutEnable.setTarget (current.lowCut > 20.5f ? 1.0f : 0.0f);
    highCutEnable.setTarget (current.highCut < 19900.0f ? 1.0f : 0.0f);

    // In band order, matching the cases of designBand. Bands 2 and 3 depend on both a gain and a
    // frequency.
    const bool redesign[numBands] = {
        changed[fLow],
        changed[fBody],
        changed[fCharGain] || changed[fCharFreq],
        changed[fMid] || changed[fMidFreq],
        changed[fPresence],
        changed[fAir],
        changed[fLowCut],
        changed[fHighCut],
    };
    for (int band = 0; band < numBands; ++band)
        if (redesign[band])
            designBand (band);
}

// Designs the band once, in the left channel's filter, and shares the coefficients with the right,
// so both channels filter alike while each keeps its own state.
void ToneModule::designBand (int band) noexcept
{
    Biquad& f = bands[0][band];
    const double fs = sampleRate;
    switch (band)
    {
        case 0: makeLowShelf (f, 120.0, current.low, fs); break;
        case 1: makePeak (f, 300.0, 1.0, current.body, fs); break;
        case 2: makePeak (f, current.charFreq, 0.9, current.charGain, fs); break;
        case 3: makePeak (f, current.midFreq, 0.9, current.mid, fs); break;
        case 4: makePeak (f, 4000.0, 1.0, current.presence, fs); break;
        case 5: makeHighShelf (f, 12000.0, current.air, fs); break;
        case 6: makeHighPass (f, std::max (current.lowCut, 20.0f), 0.7071, fs); break;
        case 7: makeLowPass (f, std::min (current.highCut, 20000.0f), 0.7071, fs); break;
        default: return;
    }
    copyCoefficients (bands[1][band], f);
}

TL_ALWAYS_INLINE void ToneModule::processSubBlock (float* left, float* right, int m) noexcept
{
    const float k = powerCoefficient;

    // Flat bands at rest (0 dB, cleared state) leave the signal exactly as it is: skipped.
    numActiveBands = 0;
    // A band is skipped only if both channels' filters pass the signal unchanged. The list stays
    // in rising order, which keeps the order of the chain.
    for (int band = 0; band < 6; ++band)
        if (! (bands[0][band].passesUnchanged() && bands[1][band].passesUnchanged()))
            activeBands[numActiveBands++] = band;

    // The chain runs band by band over the sub-block, each band's state in locals, with the
    // ramps stepped ahead into arrays; per sample the operations and their order are unchanged.
    float on[subBlockSize], trim[subBlockSize], lowCutMix[subBlockSize], highCutMix[subBlockSize], warmth[subBlockSize];
    bool warm[subBlockSize];
    float sl[subBlockSize], sr[subBlockSize];
    {
        LinearRamp onR = onRamp, trimR = trimRamp, lowR = lowCutEnable, highR = highCutEnable, warmR = warmthRamp;
        for (int j = 0; j < m; ++j)
        {
            on[j] = onR.advance();
            trim[j] = trimR.advance();
            lowCutMix[j] = lowR.advance();
            highCutMix[j] = highR.advance();
            warmth[j] = warmR.advance();
            // A ramp still under way counts as warm even at zero warmth, so the shaper's filters
            // keep running until the fade ends.
            warm[j] = warmth[j] > 0.0f || warmR.remaining > 0;
            // The chain works on copies, because left and right must stay dry for the crossfade at
            // the end.
            sl[j] = left[j];
            sr[j] = right[j];
        }
        onRamp = onR; trimRamp = trimR; lowCutEnable = lowR; highCutEnable = highR; warmthRamp = warmR;
    }

    // Two bands per loop: the four recursions of a pair (two per channel) overlap, where a loop
    // per band would leave the processor waiting on each in turn.
    int a = 0;
    for (; a + 1 < numActiveBands; a += 2)
    {
        const int first = activeBands[a], second = activeBands[a + 1];
        Biquad l1 = bands[0][first], r1 = bands[1][first], l2 = bands[0][second], r2 = bands[1][second];
        for (int j = 0; j < m; ++j)
        {
            sl[j] = l2.process (l1.process (sl[j]));
            sr[j] = r2.process (r1.process (sr[j]));
        }
        bands[0][first] = l1; bands[1][first] = r1;
        bands[0][second] = l2; bands[1][second] = r2;
    }
    // With an odd count one band is left over: five active bands run as two pairs and this one.
    if (a < numActiveBands)
    {
        const int band = activeBands[a];
        Biquad bl = bands[0][band], br = bands[1][band];
        for (int j = 0; j < m; ++j)
        {
            sl[j] = bl.process (sl[j]);
            sr[j] = br.process (sr[j]);
        }
        bands[0][band] = bl;
        bands[1][band] = br;
    }

    // The cut filters always run so that their state is live when they fade in.
    {
        Biquad lowL = bands[0][6], lowR = bands[1][6], highL = bands[0][7], highR = bands[1][7];
        for (int j = 0; j < m; ++j)
        {
            // A mix of 0 passes the input and 1 the filtered signal. The high cut takes the low
            // cut's mixed result, so the two act in series.
            const float cl = sl[j] + (lowL.process (sl[j]) - sl[j]) * lowCutMix[j];
            const float cr = sr[j] + (lowR.process (sr[j]) - sr[j]) * lowCutMix[j];
            sl[j] = cl + (highL.process (cl) - cl) * highCutMix[j];
            sr[j] = cr + (highR.process (cr) - cr) * highCutMix[j];
        }
        bands[0][6] = lowL; bands[1][6] = lowR;
        bands[0][7] = highL; bands[1][7] = highR;
    }

    bool anyWarm = false;
    for (int j = 0; j < m; ++j)
        anyWarm = anyWarm || warm[j];
    if (anyWarm)
    {
        // WarmthShaper::process in three passes: the up-sampling filters, the curve (tanh, no
        // recursion, so neighbouring samples overlap), then the down-sampling filters.
        float drive[subBlockSize], bias[subBlockSize], offset[subBlockSize], norm[subBlockSize];
        float up[4][subBlockSize]; // left first, second; right first, second
        for (int j = 0; j < m; ++j)
        {
            if (! warm[j])
            {
                // Defined lanes for the curve pass, which runs on every sample.
                drive[j] = bias[j] = offset[j] = norm[j] = 0.0f;
                continue;
            }
            const float w = warmth[j];
            // Saves the tanh and the division while the warmth holds still. Full warmth gives
            // drive 4 and bias 0.12, hence an offset of tanh(0.48), about 0.446, and a norm of
            // about 0.312.
            if (w != curveWarmth)
            {
                curveWarmth = w;
                curveDrive = 1.0f + 3.0f * w;
                curveBias = 0.12f * w;
                curveOffset = fastmath::tanhFast (curveBias * curveDrive);
                curveNorm = 1.0f / ((1.0f - curveOffset * curveOffset) * curveDrive);
            }
            drive[j] = curveDrive;
            bias[j] = curveBias;
            offset[j] = curveOffset;
            norm[j] = curveNorm;
        }
        {
            // Zero-stuffing: the doubled first sample keeps the passband at unity gain.
            Biquad l0 = shapers[0].stages[0], l1 = shapers[0].stages[1];
            Biquad r0 = shapers[1].stages[0], r1 = shapers[1].stages[1];
            for (int j = 0; j < m; ++j)
            {
                if (! warm[j])
                {
                    up[0][j] = up[1][j] = up[2][j] = up[3][j] = 0.0f;
                    continue;
                }
                up[0][j] = l1.process (l0.process (2.0f * sl[j]));
                up[1][j] = l1.process (l0.process (0.0f));
                up[2][j] = r1.process (r0.process (2.0f * sr[j]));
                up[3][j] = r1.process (r0.process (0.0f));
            }
            shapers[0].stages[0] = l0; shapers[0].stages[1] = l1;
            shapers[1].stages[0] = r0; shapers[1].stages[1] = r1;
        }
        for (int v = 0; v < 4; ++v)
            for (int j = 0; j < m; ++j)
                up[v][j] = (fastmath::tanhFast ((up[v][j] + bias[j]) * drive[j]) - offset[j]) * norm[j];

        Biquad l2 = shapers[0].stages[2], l3 = shapers[0].stages[3];
        Biquad r2 = shapers[1].stages[2], r3 = shapers[1].stages[3];
        ToneDcBlocker dcL = dcBlockers[0], dcR = dcBlockers[1];
        float inPower = inputPower, outPower = outputPower;
        float compTarget = compensationTarget, compGain = compensationGain;
        for (int j = 0; j < m; ++j)
        {
            if (! warm[j])
                continue;
            const float w = warmth[j];
            const float yl = l3.process (l2.process (up[0][j]));
            l3.process (l2.process (up[1][j]));
            const float yr = r3.process (r2.process (up[2][j]));
            r3.process (r2.process (up[3][j]));
            // Only what the shaper changed goes through the DC blocker and is scaled by the
            // warmth, so the signal's own low end is not filtered and the effect vanishes as w
            // reaches 0.
            const float dl = yl - sl[j];
            const float dr = yr - sr[j];
            const float outL = dcL.coefficient * dcL.previousOutput + dl - dcL.previousInput;
            dcL.previousInput = dl;
            dcL.previousOutput = outL;
            const float outR = dcR.coefficient * dcR.previousOutput + dr - dcR.previousInput;
            dcR.previousInput = dr;
            dcR.previousOutput = outR;
            const float warmedL = sl[j] + w * outL;
            const float warmedR = sr[j] + w * outR;

            // The power sums both channels, and the single gain derived from it is applied to
            // both, which preserves the stereo balance.
            inPower = (sl[j] * sl[j] + sr[j] * sr[j]) * (1.0f - k) + k * inPower;
            outPower = (warmedL * warmedL + warmedR * warmedR) * (1.0f - k) + k * outPower;

            // Renewed at samples 0 and 16 of a sub-block, if warm. Near silence the last target
            // holds, which also avoids a division by zero. The square root turns a power ratio
            // into a gain: warmed power 1.44 times the input gives 0.833.
            if ((j & 15) == 0 && inPower > 1.0e-9f && outPower > 1.0e-9f)
                compTarget = std::clamp (std::sqrt (inPower / outPower), 0.5f, 2.0f);

            // Covers a thousandth of the distance per sample, so the gain settles with a time
            // constant of about 1000 samples and the stepwise target is not heard as jumps.
            compGain += (compTarget - compGain) * 0.001f;
            // Weighted by the warmth, so compensation fades along with it: a gain of 0.8 at half
            // warmth applies 0.9.
            const float applied = 1.0f + (compGain - 1.0f) * w;
            sl[j] = warmedL * applied;
            sr[j] = warmedR * applied;
        }
        shapers[0].stages[2] = l2; shapers[0].stages[3] = l3;
        shapers[1].stages[2] = r2; shapers[1].stages[3] = r3;
        dcBlockers[0] = dcL; dcBlockers[1] = dcR;
        inputPower = inPower; outputPower = outPower;
        compensationTarget = compTarget; compensationGain = compGain;
    }

    for (int j = 0; j < m; ++j)
    {
        // Still the dry input here. An on value of 0 returns it as it was, and 1 gives the
        // processed signal with trim, so the trim fades out together with the module.
        const float xl = left[j];
        const float xr = right[j];
        left[j] = xl + on[j] * (trim[j] * sl[j] - xl);
        right[j] = xr + on[j] * (trim[j] * sr[j] - xr);
    }
}

TL_WIDE_DISPATCH (void, ToneModule, process, (float* left, float* right, int n), (left, right, n))

} // namespace tl
