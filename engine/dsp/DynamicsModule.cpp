/*
 * Applies a gate, a compressor with saturation, and a de-esser to a stereo chunk in place, and
 * also hands back the input delayed by the lookahead. update only stores targets; processBody
 * glides the character values towards them, redesigns the de-esser filters when needed, then works
 * through slices of the chunk. Within a slice, the scratch arrays passA and passB carry detector
 * levels, reductions and gains from one pass to the next, so the order of the passes matters.
 * Envelopes and filters live in members between slices and are copied to locals for the loops.
 * prepare must run before any processing, as it sizes the lookahead and sets the coefficients.
 */
#include "DynamicsModule.h"

#include "FastMath.h"
#include "WideLoops.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace tl
{

namespace
{
inline float dbToGain (float db) noexcept { return fastmath::dbToGainFast (db); }
// Levels below 1e-7 read as -140 dB, so silence never reaches the logarithm as zero.
inline float gainToDb (float amplitude) noexcept { return fastmath::gainToDbFast (fastmath::maxOf (1.0e-7f, amplitude)); }

// Extra reduction per dB beyond 8 dB over the threshold. Broadcast gives 1/2 - 1/6 = 0.333, which
// on top of the first slope of 0.5 makes 0.833, the slope of a 6:1 ratio.
float secondSlopeOf (const DynamicsCharacter& row) noexcept
{
    return row.secondRatio > 0.0f ? 1.0f / row.ratio - 1.0f / row.secondRatio : 0.0f;
}
} // namespace

void DynamicsModule::prepare (double fs)
{
    sampleRate = fs;
    // 2 ms, which is 96 samples at 48 kHz. The chain adds this to its latency, so it must not
    // change between calls to prepare.
    lookahead = std::max (1, (int) std::lround (0.002 * fs));
    lookaheadLeft.prepare (lookahead + 8);
    lookaheadRight.prepare (lookahead + 8);

    envelopeCoefficients (gateEnvelope, 0.001, 0.08, fs);
    gateOpenCoeff = onePoleCoefficient (0.0005, fs);
    gateCloseCoeff = onePoleCoefficient (0.08, fs);
    detectorCoeff = onePoleCoefficient (0.01, fs);
    for (auto* f : { &bandEnvelope, &fullEnvelope, &deEssReduction })
        envelopeCoefficients (*f, 0.0005, 0.06, fs);
    // The 2 s release makes the choice of focus band follow the longer run of the signal rather
    // than single sounds.
    for (auto& f : focusEnvelopes)
        envelopeCoefficients (f, 0.001, 2.0, fs);

    // Q 2: alpha = sin(w0) / 4.
    for (int k = 0; k < 4; ++k)
        makeBandPassAlpha (focusBands[k], autoFocusBands[k], 4.0, fs);

    trimRamp.setLength (0.02, fs);
    trimRamp.snapTo (1.0f);
    onRamp.setLength (0.03, fs);
    onRamp.snapTo (moduleOn ? 1.0f : 0.0f);

    // Copied straight from the table, so a freshly prepared module starts on its character instead
    // of gliding there.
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
    // A negative focus means that no filter has been designed yet: the next deEssFilters goes
    // directly to its target, without a glide from an old frequency.
    focusHz = -1.0f;
    reset();
}

// Only targets and plain values change here. The character's numbers are picked up by the glide in
// processBody, which avoids jumps when dyn_char changes.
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

// Leaves the lookahead alone: processBody calls this when the module is switched back on, and the
// delay then holds current audio that has to play on.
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
    // Programme release runs at 0.3 and 2 times the character's release: for Smooth's 300 ms that
    // is 90 ms and 600 ms.
    fastReleaseCoeff = onePoleCoefficient ((double) releaseMs * 0.0003, fs);
    slowReleaseCoeff = onePoleCoefficient ((double) releaseMs * 0.002, fs);
}

// Moves the de-esser's centre towards the set or detected frequency. Reads chunkLength, so that
// has to be set before the call.
void DynamicsModule::deEssFilters() noexcept
{
    float target = deEssFrequency;
    if (autoFocus)
    {
        // Band 1 is the default; another band takes over only when clearly (12 %) stronger.
        int best = 1;
        // Each band is compared with the best so far, not with band 1 alone. With envelopes 0.11,
        // 0.10, 0.12 and 0.13, band 0 fails (0.112 needed), band 2 wins, and band 3 fails against
        // 0.134 although it is the largest.
        for (int k = 0; k < 4; ++k)
            if (focusEnvelopes[k].value > 1.12f * focusEnvelopes[best].value)
                best = k;
        // On near silence the envelopes say nothing useful, so the frequency from the settings
        // stays the target.
        if (focusEnvelopes[best].value > 1.0e-4f)
            target = autoFocusBands[best];
    }

    double f = target;
    if (focusHz >= 0.0f)
    {
        // Glides by ratio, so an octave takes equally long anywhere, with a 60 ms time constant.
        // From 4000 Hz towards 8000, 256 samples at 48 kHz give 1 - e = 0.085 and f = 4243.
        const double e = std::exp (-(double) chunkLength / (0.06 * sampleRate));
        f = focusHz * std::pow ((double) target / focusHz, 1.0 - e);
        // Small steps are skipped, so redesigns stop short of the target.
        if (std::abs (f / focusHz - 1.0) <= 0.003)
            return;
    }

    focusHz = (float) f;
    // Coefficients change while the filter states carry on, so a redesign does not restart the
    // filters. The split sits at 0.7 of the centre: 5600 Hz for 8000.
    makeBandPass (deEssBand, f, 1.5, sampleRate);
    for (auto& lp : splitLowPass)
        makeLowPass (lp, 0.7 * f, 0.7071, sampleRate);
}

TL_ALWAYS_INLINE void DynamicsModule::processBody (float* left, float* right, float* dryLeft, float* dryRight, int n) noexcept
{
    // True only once the fade-out has finished; until then the full processing below keeps
    // running.
    if (onRamp.restsAtZero())
    {
        // Off: only the lookahead runs, so the chain's latency stays the same.
        wasOff = true;
        lookaheadLeft.delayBlock (left, dryLeft, n, lookahead);
        lookaheadRight.delayBlock (right, dryRight, n, lookahead);
        // Goes through the dry buffers because delayBlock may not write over its own input.
        std::copy (dryLeft, dryLeft + n, left);
        std::copy (dryRight, dryRight + n, right);
        reductionDb = 0.0f;
        blockReductionDb = 0.0f;
        blockDeEssDb = 0.0f;
        gateOpenFlag = true;
        return;
    }

    if (wasOff)
    {
        // Envelopes and filter states date from before the module was switched off and would
        // otherwise shape the first samples after it returns.
        clearEnvelopes();
        wasOff = false;
    }

    // Character glide, 30-ms time constant per chunk.
    {
        const auto& row = dynamicsCharacterRow (characterIndex);
        // Depends on n, so the glide keeps its pace for any chunk length: 256 samples at 48 kHz
        // cover 16 % of the remaining distance.
        const float k = (float) (1.0 - std::exp (-(double) n / (0.03 * sampleRate)));
        ratio += (row.ratio - ratio) * k;
        attackMs += (row.attackMs - attackMs) * k;
        releaseMs += (row.releaseMs - releaseMs) * k;
        kneeDb += (row.kneeDb - kneeDb) * k;
        detectorBlend += (row.detectorBlend - detectorBlend) * k;
        colourScale += (row.colourScale - colourScale) * k;
        secondSlope += (secondSlopeOf (row) - secondSlope) * k;
        // The glide only approaches zero; cutting it off lets the secondSlope > 0 test further
        // down switch the second stage off.
        if (secondSlope < 1.0e-4f)
            secondSlope = 0.0f;
        programRelease = row.programRelease != 0;
        // The knee formula divides by kneeDb, so it must stay above zero.
        kneeDb = std::max (0.5f, kneeDb);
    }

    // Follows the glide, since the coefficients come from the gliding attack and release.
    timeConstants();
    chunkLength = n;
    deEssFilters();

    const bool gateActive = gateThresholdDb > -79.5f;
    const float threshold = compressorThresholdDb (amount);
    const float q = 1.0f - 1.0f / ratio;
    const float makeUpDb = compressorMakeUpDb (threshold, q);
    // With an amount of 0.5 the offset is 12 dB and the ceiling 10: a band 6 dB below the whole
    // signal gets 6 dB of reduction, and one 12 dB below gets none.
    const float deEssOffset = deEssAmount * 12.0f + 6.0f;
    const float deEssCeiling = deEssAmount * 20.0f;
    const float detectorK = (1.0f - detectorCoeff) * 0.5f;
    const float drive0 = colour * colourScale * 2.0f;
    float chunkMax = 0.0f;
    // Stays true when the gate is not active, so the meter then shows it open.
    bool gateFlag = true;

    // The per-sample work runs as a series of passes over the chunk. Each recursion (envelope,
    // ballistics, filter) gets its own short loop, and the logarithms, exponentials and tanh that
    // sit between them run in loops with no dependence from one sample to the next, so the
    // processor overlaps them instead of waiting for each in turn. Every sample still sees the
    // same operations in the same order as the one-sample-at-a-time form.
    for (int start = 0; start < n; start += maxSlice)
    {
        // The pass arrays are filled for at most maxSlice samples, so longer chunks are split.
        const int m = std::min (maxSlice, n - start);
        float* const inL = left + start;
        float* const inR = right + start;
        float* const dryL = dryLeft + start;
        float* const dryR = dryRight + start;
        float* const gL = passGateLeft;
        float* const gR = passGateRight;
        float* const yL = passOutLeft;
        float* const yR = passOutRight;
        float* const t0 = passA;
        float* const t1 = passB;

        // Must come before anything writes to inL and inR, which are overwritten at the end of the
        // slice.
        lookaheadLeft.delayBlock (inL, dryL, m, lookahead);
        lookaheadRight.delayBlock (inR, dryR, m, lookahead);

        if (gateActive)
        {
            // The detector sees the undelayed input, so the gate opens ahead of the audio.
            EnvelopeFollower env = gateEnvelope;
            for (int i = 0; i < m; ++i)
                t0[i] = env.step (std::max (std::abs (inL[i]), std::abs (inR[i])));
            gateEnvelope = env;
            for (int i = 0; i < m; ++i)
                t0[i] = gainToDb (t0[i]);
            float gainDb = gateGainDb;
            const float range = gateRangeDb, thr = gateThresholdDb, openC = gateOpenCoeff, closeC = gateCloseCoeff;
            for (int i = 0; i < m; ++i)
            {
                // Takes off 2 dB for each dB under the threshold: at -45 dB with a threshold of
                // -40 that is 10 dB, limited to the range.
                const float r = std::min (range, std::max (0.0f, 2.0f * (thr - t0[i])));
                gainDb = followerStep (gainDb, -r, openC, closeC);
                t0[i] = gainDb;
                // One sample at -1 dB or lower marks the whole chunk as not open. The negated test
                // also catches a NaN gain.
                if (! (gainDb > -1.0f))
                    gateFlag = false;
            }
            gateGainDb = gainDb;
            for (int i = 0; i < m; ++i)
            {
                const float gg = dbToGain (t0[i]);
                gL[i] = dryL[i] * gg;
                gR[i] = dryR[i] * gg;
            }
        }
        else
        {
            std::copy (dryL, dryL + m, gL);
            std::copy (dryR, dryR + m, gR);
        }

        // Detector: blend of peak and 10-ms RMS.
        {
            float power = detectorPower;
            const float coeff = detectorCoeff;
            for (int i = 0; i < m; ++i)
            {
                // detectorK contains the half that averages both channels.
                power = (gL[i] * gL[i] + gR[i] * gR[i]) * detectorK + coeff * power;
                t0[i] = power;
            }
            detectorPower = power;
        }
        for (int i = 0; i < m; ++i)
        {
            const float p = fastmath::maxOf (std::abs (gL[i]), std::abs (gR[i]));
            // Doubling the power makes a steady sine in both channels read its peak value, so the
            // blend with p does not shift the level for such a signal.
            const float rms = std::sqrt (2.0f * t0[i]);
            const float over = gainToDb (p + (rms - p) * detectorBlend) - threshold;
            // kneeReductionDb with both sides computed and one picked, so the loop vectorises.
            const float t = over + kneeDb * 0.5f;
            const float inKnee = t * t * q / (2.0f * kneeDb);
            const float above = fastmath::detail::pick (over > 0.0f, over * q, 0.0f);
            const float g = fastmath::detail::pick (kneeDb >= 2.0f * std::abs (over), inKnee, above);
            // Broadcast at 14 dB over: 14 * 0.5 = 7, plus 6 * 0.333 = 2, gives 9 dB of reduction.
            t0[i] = fastmath::detail::pick ((secondSlope > 0.0f) & (over > 8.0f), g + (over - 8.0f) * secondSlope, g);
        }

        // Ballistics.
        {
            float red = reductionDb;
            const float attack = attackCoeff, release = releaseCoeff, fast = fastReleaseCoeff, slow = slowReleaseCoeff;
            // Programme release: fast while more than 3 dB is taken off, slow below. Every
            // candidate is computed and one is kept, so the next sample does not wait on the
            // comparisons.
            const float fallFast = programRelease ? fast : release;
            const float fallSlow = programRelease ? slow : release;
            for (int i = 0; i < m; ++i)
            {
                const float g = t0[i];
                const float rising = (1.0f - attack) * g + attack * red;
                const float fallingFast = (1.0f - fallFast) * g + fallFast * red;
                const float fallingSlow = (1.0f - fallSlow) * g + fallSlow * red;
                const float falling = red > 3.0f ? fallingFast : fallingSlow;
                // Compares with the previous reduction: a larger demand follows the attack, a
                // smaller one the release.
                red = g > red ? rising : falling;
                t0[i] = red;
            }
            reductionDb = red;
            for (int i = 0; i < m; ++i)
                chunkMax = fastmath::maxOf (chunkMax, t0[i]);
        }

        for (int i = 0; i < m; ++i)
        {
            // Make-up and reduction are joined in dB, so one exponential per sample covers both.
            // The gain works on the gated, delayed signal, which lets the reduction start ahead of
            // the peak.
            const float gain = dbToGain (makeUpDb - t0[i]);
            yL[i] = gain * gL[i];
            yR[i] = gain * gR[i];
        }
        if (colour > 0.0f)
        {
            for (int i = 0; i < m; ++i)
            {
                // Drive grows with the reduction up to 10 dB. For Smooth at full colour drive0 is
                // 0.5, so 10 dB gives 1.3 * 0.5 + 1 = 1.65. Dividing by the drive afterwards keeps
                // quiet signals at unity gain.
                const float drive = (fastmath::minOf (t0[i] / 10.0f, 1.0f) + 0.3f) * drive0 + 1.0f;
                yL[i] = fastmath::tanhFast (drive * yL[i]) / drive;
                yR[i] = fastmath::tanhFast (drive * yR[i]) / drive;
            }
        }

        if (deEssAmount > 0.0f)
        {
            // Band and full-range envelopes of the mono sum (t0, t1), the split low-passes and,
            // with auto focus, the four focus bands, all in one loop: each depends only on the
            // compressor's output, so their recursions overlap. Then the excess over the offset,
            // the reduction's envelope, and its gain.
            // The focus bands run side by side, lane by lane, so the compiler can run them as one
            // vector; each lane takes the steps of Biquad::process and EnvelopeFollower::step.
            float fb0[4], fb1[4], fb2[4], fa1[4], fa2[4], fz1[4], fz2[4], fv[4], fatt[4], frel[4];
            for (int k = 0; k < 4; ++k)
            {
                fb0[k] = focusBands[k].b0; fb1[k] = focusBands[k].b1; fb2[k] = focusBands[k].b2;
                fa1[k] = focusBands[k].a1; fa2[k] = focusBands[k].a2;
                fz1[k] = focusBands[k].z1; fz2[k] = focusBands[k].z2;
                fv[k] = focusEnvelopes[k].value;
                fatt[k] = focusEnvelopes[k].attackCoeff; frel[k] = focusEnvelopes[k].releaseCoeff;
            }
            Biquad bandFilter = deEssBand;
            EnvelopeFollower bandEnv = bandEnvelope, fullEnv = fullEnvelope;
            Biquad splitL = splitLowPass[0], splitR = splitLowPass[1];
            float* const lowL = passLowLeft;
            float* const lowR = passLowRight;
            // The focus choice is made at compile time through the argument's type, so the inner
            // loop carries no test per sample.
            const auto filterPass = [&] (auto withFocus) {
                for (int i = 0; i < m; ++i)
                {
                    const float mono = (yL[i] + yR[i]) * 0.5f;
                    if constexpr (decltype (withFocus)::value)
                        for (int k = 0; k < 4; ++k)
                        {
                            const float y = Biquad::step (mono, fb0[k], fb1[k], fb2[k], fa1[k], fa2[k], fz1[k], fz2[k]);
                            fv[k] = followerStep (fv[k], std::abs (y), fatt[k], frel[k]);
                        }
                    const float b = bandFilter.process (mono);
                    t0[i] = bandEnv.step (std::abs (b));
                    t1[i] = fullEnv.step (std::abs (mono));
                    lowL[i] = splitL.process (yL[i]);
                    lowR[i] = splitR.process (yR[i]);
                }
            };
            if (autoFocus)
                filterPass (std::true_type {});
            else
                filterPass (std::false_type {});
            // Locals go back to the members, or the next slice would start from old state. Without
            // auto focus the focus values are unchanged, and writing them back does nothing.
            for (int k = 0; k < 4; ++k)
            {
                focusBands[k].z1 = fz1[k]; focusBands[k].z2 = fz2[k];
                focusEnvelopes[k].value = fv[k];
            }
            deEssBand = bandFilter;
            bandEnvelope = bandEnv;
            fullEnvelope = fullEnv;
            splitLowPass[0] = splitL;
            splitLowPass[1] = splitR;
            for (int i = 0; i < m; ++i)
            {
                const float band = t0[i];
                // A ratio of band to whole, so the result does not depend on overall loudness; the
                // tiny addend prevents a division by zero.
                const float excess = fastmath::clampOf (gainToDb (band / (t1[i] + 1.0e-9f)) + deEssOffset, 0.0f, deEssCeiling);
                // A band envelope of 0.003 (about -50 dB) or less is left alone, which keeps quiet
                // noise from triggering the de-esser.
                t0[i] = fastmath::detail::pick (band > 0.003f, excess, 0.0f);
            }
            {
                EnvelopeFollower env = deEssReduction;
                float maxReduction = chunkDeEssMax;
                for (int i = 0; i < m; ++i)
                {
                    const float reduction = env.step (t0[i]);
                    maxReduction = std::max (maxReduction, reduction);
                    t0[i] = reduction;
                }
                deEssReduction = env;
                chunkDeEssMax = maxReduction;
            }
            for (int i = 0; i < m; ++i)
                t0[i] = dbToGain (-t0[i]);
            // Only the part above 0.7 x the focus is turned down.
            for (int i = 0; i < m; ++i)
            {
                const float h = t0[i];
                // The signal minus its low-pass is the upper part; h scales only that, and h = 1
                // gives the input back.
                yL[i] = lowL[i] + (yL[i] - lowL[i]) * h;
                yR[i] = lowR[i] + (yR[i] - lowR[i]) * h;
            }
        }

        // The scratch arrays are free again here and now take the ramp values for this slice.
        trimRamp.fill (t0, m);
        onRamp.fill (t1, m);
        for (int i = 0; i < m; ++i)
        {
            // Crossfades between the delayed dry signal and the trimmed result. Both carry the
            // same delay, so partial values do not comb-filter on account of the lookahead.
            inL[i] = dryL[i] + (t0[i] * yL[i] - dryL[i]) * t1[i];
            inR[i] = dryR[i] + (t0[i] * yR[i] - dryR[i]) * t1[i];
        }
    }

    blockReductionDb = chunkMax;
    blockDeEssDb = chunkDeEssMax;
    // Gathered over all slices of this chunk, so the next chunk has to begin at zero.
    chunkDeEssMax = 0.0f;
    gateOpenFlag = gateFlag;
}

TL_WIDE_DISPATCH (void, DynamicsModule, process, (float* left, float* right, float* dryLeft, float* dryRight, int n),
                  (left, right, dryLeft, dryRight, n))

} // namespace tl
