#include "DynamicsModule.h"

#include <algorithm>
#include <cmath>

namespace tl
{

namespace
{
constexpr float dbToGainFactor = 0.11512925464970229f; // ln(10) / 20

inline float dbToGain (float db) noexcept { return std::exp (db * dbToGainFactor); }
inline float gainToDb (float amplitude) noexcept { return 20.0f * std::log10 (std::max (1.0e-7f, amplitude)); }

float secondSlopeOf (const DynamicsCharacter& row) noexcept
{
    return row.secondRatio > 0.0f ? 1.0f / row.ratio - 1.0f / row.secondRatio : 0.0f;
}
} // namespace

void DynamicsModule::prepare (double fs)
{
    sampleRate = fs;
    lookahead = std::max (1, (int) std::lround (0.002 * fs));
    lookaheadLeft.prepare (lookahead + 8);
    lookaheadRight.prepare (lookahead + 8);

    envelopeCoefficients (gateEnvelope, 0.001, 0.08, fs);
    gateOpenCoeff = onePoleCoefficient (0.0005, fs);
    gateCloseCoeff = onePoleCoefficient (0.08, fs);
    detectorCoeff = onePoleCoefficient (0.01, fs);
    for (auto* f : { &bandEnvelope, &fullEnvelope, &deEssReduction })
        envelopeCoefficients (*f, 0.0005, 0.06, fs);
    for (auto& f : focusEnvelopes)
        envelopeCoefficients (f, 0.001, 2.0, fs);

    // Q 2: alpha = sin(w0) / 4.
    for (int k = 0; k < 4; ++k)
        makeBandPassAlpha (focusBands[k], autoFocusBands[k], 4.0, fs);

    trimRamp.setLength (0.02, fs);
    trimRamp.snapTo (1.0f);
    onRamp.setLength (0.03, fs);
    onRamp.snapTo (moduleOn ? 1.0f : 0.0f);

    const auto& row = dynamicsCharacterRow (characterIndex);
    ratio = row.ratio;
    attackMs = row.attackMs;
    releaseMs = row.releaseMs;
    kneeDb = row.kneeDb;
    detectorBlend = row.detectorBlend;
    colourScale = row.colourScale;
    secondRatio = row.secondRatio;
    programRelease = row.programRelease != 0;
    secondSlope = secondSlopeOf (row);

    timeConstants();
    focusHz = -1.0f;
    reset();
}

void DynamicsModule::update (const Settings& s) noexcept
{
    moduleOn = s.dyn_on;
    onRamp.setTarget (moduleOn ? 1.0f : 0.0f);
    characterIndex = std::clamp (s.dyn_char, 0, 4);
    amount = s.dyn_macro;
    colour = s.dyn_color / 100.0f;
    gateThresholdDb = s.dyn_gate_thr;
    gateRangeDb = s.dyn_gate_range;
    deEssAmount = s.dyn_deess / 100.0f;
    deEssFrequency = s.dyn_deess_freq;
    autoFocus = s.dyn_deess_auto;
    trimRamp.setTarget ((float) std::pow (10.0, (double) s.dyn_trim / 20.0));
}

void DynamicsModule::clearEnvelopes() noexcept
{
    gateEnvelope.value = 0.0f;
    gateGainDb = 0.0f;
    detectorPower = 0.0f;
    reductionDb = 0.0f;
    deEssReduction.value = 0.0f;
    fullEnvelope.value = 0.0f;
    bandEnvelope.value = 0.0f;
    for (auto& f : focusBands)
        f.clear();
    for (auto& e : focusEnvelopes)
        e.value = 0.0f;
    deEssBand.clear();
    for (auto& f : splitLowPass)
        f.clear();
}

void DynamicsModule::reset() noexcept
{
    lookaheadLeft.clear();
    lookaheadRight.clear();
    clearEnvelopes();
}

void DynamicsModule::timeConstants() noexcept
{
    const double fs = sampleRate;
    attackCoeff = onePoleCoefficient ((double) attackMs * 0.001, fs);
    releaseCoeff = onePoleCoefficient ((double) releaseMs * 0.001, fs);
    fastReleaseCoeff = onePoleCoefficient ((double) releaseMs * 0.0003, fs);
    slowReleaseCoeff = onePoleCoefficient ((double) releaseMs * 0.002, fs);
}

void DynamicsModule::deEssFilters() noexcept
{
    float target = deEssFrequency;
    if (autoFocus)
    {
        // Band 1 is the default; another band takes over only when clearly (12 %) stronger.
        int best = 1;
        for (int k = 0; k < 4; ++k)
            if (focusEnvelopes[k].value > 1.12f * focusEnvelopes[best].value)
                best = k;
        if (focusEnvelopes[best].value > 1.0e-4f)
            target = autoFocusBands[best];
    }

    double f = target;
    if (focusHz >= 0.0f)
    {
        const double e = std::exp (-(double) chunkLength / (0.06 * sampleRate));
        f = focusHz * std::pow ((double) target / focusHz, 1.0 - e);
        // Small steps are skipped, so redesigns stop short of the target.
        if (std::abs (f / focusHz - 1.0) <= 0.003)
            return;
    }

    focusHz = (float) f;
    makeBandPass (deEssBand, f, 1.5, sampleRate);
    for (auto& lp : splitLowPass)
        makeLowPass (lp, 0.7 * f, 0.7071, sampleRate);
}

void DynamicsModule::process (float* left, float* right, float* dryLeft, float* dryRight, int n) noexcept
{
    if (onRamp.restsAtZero())
    {
        // Off: only the lookahead runs, so the chain's latency stays the same.
        wasOff = true;
        for (int i = 0; i < n; ++i)
        {
            lookaheadLeft.push (left[i]);
            lookaheadRight.push (right[i]);
            left[i] = dryLeft[i] = lookaheadLeft.read (lookahead);
            right[i] = dryRight[i] = lookaheadRight.read (lookahead);
        }
        reductionDb = 0.0f;
        blockReductionDb = 0.0f;
        blockDeEssDb = 0.0f;
        gateOpenFlag = true;
        return;
    }

    if (wasOff)
    {
        clearEnvelopes();
        wasOff = false;
    }

    // Character glide, 30-ms time constant per chunk.
    {
        const auto& row = dynamicsCharacterRow (characterIndex);
        const float k = (float) (1.0 - std::exp (-(double) n / (0.03 * sampleRate)));
        ratio += (row.ratio - ratio) * k;
        attackMs += (row.attackMs - attackMs) * k;
        releaseMs += (row.releaseMs - releaseMs) * k;
        kneeDb += (row.kneeDb - kneeDb) * k;
        detectorBlend += (row.detectorBlend - detectorBlend) * k;
        colourScale += (row.colourScale - colourScale) * k;
        secondSlope += (secondSlopeOf (row) - secondSlope) * k;
        if (secondSlope < 1.0e-4f)
            secondSlope = 0.0f;
        programRelease = row.programRelease != 0;
        kneeDb = std::max (0.5f, kneeDb);
    }

    timeConstants();
    chunkLength = n;
    deEssFilters();

    const bool gateActive = gateThresholdDb > -79.5f;
    const float threshold = compressorThresholdDb (amount);
    const float q = 1.0f - 1.0f / ratio;
    const float makeUpDb = compressorMakeUpDb (threshold, q);
    const float deEssOffset = deEssAmount * 12.0f + 6.0f;
    const float deEssCeiling = deEssAmount * 20.0f;
    const float detectorK = (1.0f - detectorCoeff) * 0.5f;
    const float drive0 = colour * colourScale * 2.0f;
    float chunkMax = 0.0f;
    bool gateFlag = true;

    for (int i = 0; i < n; ++i)
    {
        lookaheadLeft.push (left[i]);
        lookaheadRight.push (right[i]);
        const float dL = lookaheadLeft.read (lookahead);
        const float dR = lookaheadRight.read (lookahead);
        dryLeft[i] = dL;
        dryRight[i] = dR;

        float gL = dL, gR = dR;
        if (gateActive)
        {
            // The detector sees the undelayed input, so the gate opens ahead of the audio.
            const float x = std::max (std::abs (left[i]), std::abs (right[i]));
            const float level = gainToDb (gateEnvelope.step (x));
            const float r = std::min (gateRangeDb, std::max (0.0f, 2.0f * (gateThresholdDb - level)));
            const float c = -r > gateGainDb ? gateOpenCoeff : gateCloseCoeff;
            gateGainDb = (1.0f - c) * -r + c * gateGainDb;
            const float gg = dbToGain (gateGainDb);
            gL = dL * gg;
            gR = dR * gg;
            if (! (gateGainDb > -1.0f))
                gateFlag = false;
        }

        // Detector: blend of peak and 10-ms RMS.
        const float p = std::max (std::abs (gL), std::abs (gR));
        detectorPower = (gL * gL + gR * gR) * detectorK + detectorCoeff * detectorPower;
        const float rms = std::sqrt (2.0f * detectorPower);
        const float over = gainToDb (p + (rms - p) * detectorBlend) - threshold;

        float g = kneeReductionDb (over, kneeDb, q);
        if (secondSlope > 0.0f && over > 8.0f)
            g += (over - 8.0f) * secondSlope;

        float c;
        if (g > reductionDb)
            c = attackCoeff;
        else if (programRelease)
            c = reductionDb > 3.0f ? fastReleaseCoeff : slowReleaseCoeff;
        else
            c = releaseCoeff;
        reductionDb = (1.0f - c) * g + c * reductionDb;
        chunkMax = std::max (chunkMax, reductionDb);

        const float gain = dbToGain (makeUpDb - reductionDb);
        float yL = gain * gL, yR = gain * gR;

        if (colour > 0.0f)
        {
            const float drive = (std::min (reductionDb / 10.0f, 1.0f) + 0.3f) * drive0 + 1.0f;
            yL = std::tanh (drive * yL) / drive;
            yR = std::tanh (drive * yR) / drive;
        }

        if (deEssAmount > 0.0f)
        {
            const float m = (yL + yR) * 0.5f;
            if (autoFocus)
                for (int k = 0; k < 4; ++k)
                    focusEnvelopes[k].step (std::abs (focusBands[k].process (m)));

            const float b = deEssBand.process (m);
            const float band = bandEnvelope.step (std::abs (b));
            const float full = fullEnvelope.step (std::abs (m));
            float excess = 0.0f;
            if (band > 0.003f)
                excess = std::clamp (gainToDb (band / (full + 1.0e-9f)) + deEssOffset, 0.0f, deEssCeiling);
            const float reduction = deEssReduction.step (excess);

            // Only the part above 0.7 x the focus is turned down.
            const float h = dbToGain (-reduction);
            const float lowL = splitLowPass[0].process (yL);
            const float lowR = splitLowPass[1].process (yR);
            yL = lowL + (yL - lowL) * h;
            yR = lowR + (yR - lowR) * h;
            chunkDeEssMax = std::max (chunkDeEssMax, reduction);
        }

        const float t = trimRamp.advance();
        const float o = onRamp.advance();
        left[i] = dL + (t * yL - dL) * o;
        right[i] = dR + (t * yR - dR) * o;
    }

    blockReductionDb = chunkMax;
    blockDeEssDb = chunkDeEssMax;
    chunkDeEssMax = 0.0f;
    gateOpenFlag = gateFlag;
}

} // namespace tl
