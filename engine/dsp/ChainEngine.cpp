/*
 * Runs a stereo chunk through the input stage, dynamics, tone, space and finish, then the mix and
 * output gain, level match, limiter and bypass crossfade, measuring as it goes. prepare has to
 * come first, since it sizes the delays and sets the smoothing coefficients. updateParameters
 * turns the settings snapshot into module settings and ramp targets, and runs at the start of a
 * chunk when settingsDirty is set. Two delayed copies of the input travel alongside: the dry
 * signal from the dynamics module for the mix, and one delayed by the whole latency for bypass.
 * publishMeters then copies the gathered levels into the atomics.
 */
#include "ChainEngine.h"

#include "FastMath.h"
#include "WideLoops.h"

#include <algorithm>
#include <cmath>

namespace tl
{

namespace
{
inline float dbToGain (float db) noexcept { return std::pow (10.0f, db / 20.0f); }
// The floor turns silence into -140 dB instead of the logarithm of zero.
inline float powerToDb (float p) noexcept { return 10.0f * std::log10 (std::max (1.0e-14f, p)); }
} // namespace

// Sizes the delay buffers, which allocates, so it must not overlap with processChunk.
void ChainEngine::prepare (double fs)
{
    sampleRate = fs;
    inputStage.prepare (fs);
    dynamics.prepare (fs);
    tone.prepare (fs);
    space.prepare (fs);
    finish.prepare (fs);
    limiter.prepare (fs);
    loudness.prepare (fs);
    publishedSampleRate.exchange (fs);

    // Read only after the dynamics and limiter have been prepared. The eight extra samples keep
    // the latency within the ring's mask, as DelayLine::delayBlock requires.
    latencySamples = limiter.delaySamples + dynamics.lookahead;
    latencyDelayLeft.prepare (latencySamples + 8);
    latencyDelayRight.prepare (latencySamples + 8);

    const auto& s = settingsSnapshot;
    for (auto* ramp : { &mixRamp, &outputGainRamp, &bypassRamp })
        ramp->setLength (0.02, fs);
    mixRamp.snapTo (s.out_mix / 100.0f);
    outputGainRamp.snapTo (dbToGain (s.out_gain));
    bypassRamp.snapTo (s.bypass ? 1.0f : 0.0f);

    // Time constants of 3 s for level matching and 0.3 s for the RMS meters: after that long in
    // silence a smoothed power has dropped to 1/e of its value.
    levelMatchCoeff = (float) std::exp (-1.0 / (3.0 * fs));
    meterCoeff = (float) std::exp (-1.0 / (0.3 * fs));

    updateParameters();
    resetState();
}

// Clears signal history only; the ramps, settings and pending block peaks keep their values.
void ChainEngine::resetState() noexcept
{
    inputStage.reset();
    dynamics.reset();
    tone.reset();
    space.reset();
    finish.reset();
    limiter.reset();
    loudness.reset();
    latencyDelayLeft.clear();
    latencyDelayRight.clear();
    inputPower = outputPower = 0.0f;
    levelMatchDb = 0.0f;
    inputMeanSquare = outputMeanSquare = 0.0f;
}

void ChainEngine::updateParameters() noexcept
{
    settingsDirty = false;
    const auto& s = settingsSnapshot;
    inputStage.update (s);
    dynamics.update (s);
    tone.update (s);
    space.update (s);
    finish.update (s);
    mixRamp.setTarget (std::clamp (s.out_mix, 0.0f, 100.0f) / 100.0f);
    outputGainRamp.setTarget (dbToGain (s.out_gain));
    bypassRamp.setTarget (s.bypass ? 1.0f : 0.0f);
    // With the limiter switched off it still runs, under a ceiling of 1000 (+60 dB), so its delay
    // and the reported latency do not change.
    limiterCeiling = s.fin_lim_on ? dbToGain (std::clamp (s.fin_lim_ceil, -6.0f, -0.1f)) : 1000.0f;
}

// What a module added or took away: its output in the work buffers minus the given input.
void ChainEngine::captureDelta (const float* pl, const float* pr, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        deltaLeft[i] = workLeft[i] - pl[i];
        deltaRight[i] = workRight[i] - pr[i];
    }
}

void ChainEngine::measurePeakAndPower (const float* left, const float* right, int n, float& peak, float& meanSquare) const noexcept
{
    // The half averages the two channels, so a steady 1.0 in both settles at a mean square of 1.
    const float k = (1.0f - meterCoeff) * 0.5f;
    peak = std::max (peak, fastmath::peakOf (left, right, n));
    float ms = meanSquare;
    for (int i = 0; i < n; ++i)
        ms = (left[i] * left[i] + right[i] * right[i]) * k + meterCoeff * ms;
    meanSquare = ms;
}

// Runs a module in place and, when it is the one listened to, keeps a copy of its input for the
// difference. Dynamics (index 0) does not come through here: its output is delayed, so it has to
// be compared with the equally delayed dry signal.
template <typename Module>
void ChainEngine::runListened (Module& module, int moduleIndex, int n) noexcept
{
    if (listenIndex != moduleIndex)
    {
        module.process (workLeft, workRight, n);
        return;
    }
    std::copy (workLeft, workLeft + n, preLeft);
    std::copy (workRight, workRight + n, preRight);
    module.process (workLeft, workRight, n);
    captureDelta (preLeft, preRight, n);
}

TL_ALWAYS_INLINE void ChainEngine::processChunkBody (int n) noexcept
{
    // New settings take effect at chunk boundaries, never within one.
    if (settingsDirty)
        updateParameters();

    float* L = workLeft;
    float* R = workRight;
    const float powerK = (1.0f - levelMatchCoeff) * 0.5f;

    // Recursions run on locals: the array stores could alias the members.
    {
        // Measured ahead of the input stage, so level matching compares against the signal as it
        // arrived.
        float power = inputPower;
        for (int i = 0; i < n; ++i)
            power = (L[i] * L[i] + R[i] * R[i]) * powerK + levelMatchCoeff * power;
        inputPower = power;
    }
    // The copies must be taken before the modules overwrite L and R in place.
    latencyDelayLeft.delayBlock (L, bypassLeft, n, latencySamples);
    latencyDelayRight.delayBlock (R, bypassRight, n, latencySamples);

    inputStage.process (L, R, n);
    measurePeakAndPower (L, R, n, blockInputPeak, inputMeanSquare);

    dynamics.process (L, R, dryLeft, dryRight, n);
    if (listenIndex == 0)
        captureDelta (dryLeft, dryRight, n);

    // Read once per chunk: if the editor switched the analyser on between the two uses, the second
    // would publish mono samples that were never filled.
    const bool analyse = analyserEnabled.load (std::memory_order_relaxed);
    if (analyse)
        for (int i = 0; i < n; ++i)
            analyserMono[i] = (L[i] + R[i]) * 0.5f;

    runListened (tone, 1, n);

    if (analyse)
    {
        // The count runs on freely and the mask folds it into the ring: with a start of 16380, i =
        // 6 lands at index 2. Its wrap at 2^32 is a multiple of the ring size, so the positions
        // stay continuous there too.
        const uint32_t start = analyserWriteCount.load (std::memory_order_relaxed);
        for (int i = 0; i < n; ++i)
        {
            const auto index = (start + (uint32_t) i) & analyserRingMask;
            analyserRingPre[index].store (analyserMono[i], std::memory_order_relaxed);
            analyserRingPost[index].store ((L[i] + R[i]) * 0.5f, std::memory_order_relaxed);
        }
        // Published after the samples, so a reader never sees a count ahead of the data.
        analyserWriteCount.store (start + (uint32_t) n, std::memory_order_release);
    }

    runListened (space, 2, n);
    runListened (finish, 3, n);

    // Swapped in only after every module has run, so the later ones keep their state moving while
    // an earlier one is listened to.
    if (listenIndex >= 0)
    {
        std::copy (deltaLeft, deltaLeft + n, L);
        std::copy (deltaRight, deltaRight + n, R);
    }

    {
        mixRamp.fill (mixAt, n); // keeps moving while listening
        // With a mix of 1 the formula below reduces to L itself; a smaller value would blend the
        // dry signal into the difference.
        if (listenIndex >= 0)
            std::fill (mixAt, mixAt + n, 1.0f);
        outputGainRamp.fill (gainAt, n);
        for (int i = 0; i < n; ++i)
        {
            L[i] = ((L[i] - dryLeft[i]) * mixAt[i] + dryLeft[i]) * gainAt[i];
            R[i] = ((R[i] - dryRight[i]) * mixAt[i] + dryRight[i]) * gainAt[i];
        }
        float power = outputPower;
        for (int i = 0; i < n; ++i)
            power = (L[i] * L[i] + R[i] * R[i]) * powerK + levelMatchCoeff * power;
        outputPower = power;
    }

    // Level match, once per chunk.
    {
        // The target is the gap between smoothed input and output power, limited to 12 dB either
        // way: input 0.01 (-20 dB) against output 0.04 (-14 dB) gives -6 dB. outputPower is taken
        // before this gain, so the correction does not feed back into its own measurement. If
        // either power is at or below -60 dB the present gain is held, and with matching off the
        // gain glides back to 0 dB.
        const float old = levelMatchDb;
        float target = 0.0f;
        if (settingsSnapshot.out_match)
            target = (inputPower > 1.0e-6f && outputPower > 1.0e-6f)
                         ? std::clamp (powerToDb (inputPower) - powerToDb (outputPower), -12.0f, 12.0f)
                         : old;
        // Uses the chunk length, so the 0.5 s time constant holds for any n: 256 samples at 48 kHz
        // close about 1.1 % of the gap.
        const float a = (float) std::exp (-(double) n / (0.5 * sampleRate));
        levelMatchDb = old + (target - old) * (1.0f - a);
        const float g0 = dbToGain (old), g1 = dbToGain (levelMatchDb);
        for (int i = 0; i < n; ++i)
        {
            // Reaches g1 on the last sample, where the next chunk starts, so no step is heard
            // between chunks.
            const float g = g0 + (g1 - g0) * (float) (i + 1) / (float) n;
            L[i] *= g;
            R[i] *= g;
        }
    }

    // Placed after the output gain and level match, because either of them could push peaks back
    // over the ceiling.
    limiter.process (L, R, n, limiterCeiling);

    // Crossfades after the limiter, so bypassed audio is the delayed input without limiting. The
    // modules above run under bypass too, which keeps their state current for the way back.
    if (! bypassRamp.restsAtZero())
    {
        bypassRamp.fill (bypassAt, n);
        for (int i = 0; i < n; ++i)
        {
            const float b = bypassAt[i];
            if (b > 0.0f)
            {
                L[i] = L[i] + (bypassLeft[i] - L[i]) * b;
                R[i] = R[i] + (bypassRight[i] - R[i]) * b;
            }
        }
    }

    measurePeakAndPower (L, R, n, blockOutputPeak, outputMeanSquare);
    loudness.process (L, R, n);
}

void ChainEngine::publishMeters() noexcept
{
    MeterBlock::storeMax (meters.inputPeak, blockInputPeak);
    MeterBlock::storeMax (meters.outputPeak, blockOutputPeak);
    // Peaks gather over the chunks since the last call, so they start again from zero here.
    blockInputPeak = blockOutputPeak = 0.0f;

    meters.inputRms.store (std::sqrt (inputMeanSquare));
    meters.outputRms.store (std::sqrt (outputMeanSquare));

    double sum = 0.0;
    for (double p : loudness.blockPowers)
        sum += p;
    // The small offset keeps silence finite, at about -140.7.
    meters.outputLufsShort.store ((float) (10.0 * std::log10 (sum / 30.0 + 1.0e-14) - 0.691));

    meters.autoLevelGainDb.store (inputStage.autoLevelDb);
    meters.gateOpen.store (dynamics.gateOpenFlag ? 1.0f : 0.0f);
    MeterBlock::storeMax (meters.compGainReductionDb, dynamics.blockReductionDb);
    MeterBlock::storeMax (meters.deEssGainReductionDb, dynamics.blockDeEssDb);
    meters.deEssFocusHz.store (dynamics.focusHz);
    MeterBlock::storeMax (meters.spaceWetPeak1, space.reverbPeak);
    MeterBlock::storeMax (meters.spaceWetPeak2, space.delayPeak);
    meters.spaceDuckDb.store (space.duckDb);
    MeterBlock::storeMax (meters.limiterGainReductionDb, limiter.gainReductionDb);
    meters.levelMatchGainDb.store (levelMatchDb);
    meters.hostBpm.store ((float) space.tempoBpm);
}

TL_WIDE_DISPATCH (void, ChainEngine, processChunk, (int n), (n))

} // namespace tl
