#include "ToneModule.h"

#include "FastMath.h"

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
enum Field { fLow, fBody, fCharGain, fCharFreq, fMid, fMidFreq, fPresence, fAir, fLowCut, fHighCut };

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

    const float shaped0 = (fastmath::tanh ((up0 + bias) * drive) - offset) * norm;
    const float shaped1 = (fastmath::tanh ((up1 + bias) * drive) - offset) * norm;

    const float out = stages[3].process (stages[2].process (shaped0));
    stages[3].process (stages[2].process (shaped1));
    return out;
}

//==============================================================================
void ToneModule::prepare (double fs)
{
    sampleRate = fs;

    for (auto& shaper : shapers)
        shaper.prepare (fs);

    const float dcCoefficient = (float) std::exp (-twoPi * 10.0 / fs);
    for (auto& blocker : dcBlockers)
        blocker.coefficient = dcCoefficient;
    powerCoefficient = (float) std::exp (-1.0 / (0.4 * fs));

    trimRamp.setLength (0.02, fs);
    trimRamp.snapTo (1.0f);
    onRamp.setLength (0.03, fs);
    onRamp.snapTo (isOn ? 1.0f : 0.0f);
    warmthRamp.setLength (0.02, fs);
    lowCutEnable.setLength (0.02, fs);
    highCutEnable.setLength (0.02, fs);

    snapCoefficients = true;
    reset();
}

void ToneModule::update (const Settings& s) noexcept
{
    isOn = s.tone_on;
    onRamp.setTarget (isOn ? 1.0f : 0.0f);

    targets = mapToneTargets (s);
    coefficientsGliding = true;

    warmthRamp.setTarget (toneWarmthTarget (s));
    trimRamp.setTarget (std::pow (10.0f, s.tone_trim * 0.05f));
}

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

void ToneModule::process (float* left, float* right, int n) noexcept
{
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
        const int m = std::min (subBlockSize, n - start);
        if (coefficientsGliding || snapCoefficients)
            stepCoefficients (m);
        processSubBlock (left + start, right + start, m);
    }
}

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
        if (std::abs (u - target) < 0.001f * std::max (std::abs (target), 1.0f))
            u = target;
        current.*field = u;
        changed[i] = snapCoefficients || u != old;
        gliding = gliding || u != target;
    }
    snapCoefficients = false;
    coefficientsGliding = gliding;

    lowCutEnable.setTarget (current.lowCut > 20.5f ? 1.0f : 0.0f);
    highCutEnable.setTarget (current.highCut < 19900.0f ? 1.0f : 0.0f);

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

inline float ToneModule::runEqualiser (int channel, float x, float lowCutMix, float highCutMix) noexcept
{
    Biquad* b = bands[channel];
    float v = x;
    for (int j = 0; j < numActiveBands; ++j)
        v = b[activeBands[j]].process (v);
    // The cut filters always run so that their state is live when they fade in.
    const float cutLow = v + (b[6].process (v) - v) * lowCutMix;
    return cutLow + (b[7].process (cutLow) - cutLow) * highCutMix;
}

void ToneModule::processSubBlock (float* left, float* right, int m) noexcept
{
    const float k = powerCoefficient;

    // Flat bands at rest (0 dB, cleared state) leave the signal exactly as it is: skipped.
    numActiveBands = 0;
    for (int band = 0; band < 6; ++band)
        if (! (bands[0][band].passesUnchanged() && bands[1][band].passesUnchanged()))
            activeBands[numActiveBands++] = band;

    for (int j = 0; j < m; ++j)
    {
        const float on = onRamp.advance();
        const float trim = trimRamp.advance();
        const float lowCutMix = lowCutEnable.advance();
        const float highCutMix = highCutEnable.advance();
        const float w = warmthRamp.advance();

        const float xl = left[j];
        const float xr = right[j];
        float sl = runEqualiser (0, xl, lowCutMix, highCutMix);
        float sr = runEqualiser (1, xr, lowCutMix, highCutMix);

        if (w > 0.0f || warmthRamp.remaining > 0)
        {
            if (w != curveWarmth)
            {
                curveWarmth = w;
                curveDrive = 1.0f + 3.0f * w;
                curveBias = 0.12f * w;
                curveOffset = fastmath::tanh (curveBias * curveDrive);
                curveNorm = 1.0f / ((1.0f - curveOffset * curveOffset) * curveDrive);
            }

            float warmed[2];
            const float dry[2] = { sl, sr };
            for (int ch = 0; ch < 2; ++ch)
            {
                const float y = shapers[ch].process (dry[ch], curveDrive, curveBias, curveOffset, curveNorm);
                const float d = y - dry[ch];
                auto& dc = dcBlockers[ch];
                const float out = dc.coefficient * dc.previousOutput + d - dc.previousInput;
                dc.previousInput = d;
                dc.previousOutput = out;
                warmed[ch] = dry[ch] + w * out;
            }

            inputPower = (sl * sl + sr * sr) * (1.0f - k) + k * inputPower;
            outputPower = (warmed[0] * warmed[0] + warmed[1] * warmed[1]) * (1.0f - k) + k * outputPower;

            if ((j & 15) == 0 && inputPower > 1.0e-9f && outputPower > 1.0e-9f)
                compensationTarget = std::clamp (std::sqrt (inputPower / outputPower), 0.5f, 2.0f);

            compensationGain += (compensationTarget - compensationGain) * 0.001f;
            const float applied = 1.0f + (compensationGain - 1.0f) * w;
            sl = warmed[0] * applied;
            sr = warmed[1] * applied;
        }

        left[j] = xl + on * (trim * sl - xl);
        right[j] = xr + on * (trim * sr - xr);
    }
}

} // namespace tl
