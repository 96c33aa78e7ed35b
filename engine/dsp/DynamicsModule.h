#pragma once

#include "../Settings.h"
#include "Biquad.h"
#include "DelayLine.h"
#include "DynamicsCurve.h"
#include "EnvelopeFollower.h"
#include "LinearRamp.h"

namespace tl
{

// Candidate focus bands of the de-esser's auto focus, in Hz.
inline constexpr float autoFocusBands[4] = { 4000.0f, 5500.0f, 7500.0f, 10000.0f };

// Second stage of the chain: 2-ms lookahead, gate (downward expander), Character compressor,
// tanh colour, split-band de-esser, trim and a 30-ms on/off crossfade. The lookahead-delayed
// input goes out as the dry reference of the dry/wet mix and the listen signal.
struct DynamicsModule
{
    bool gateOpenFlag = true;     // the gate stayed open through the last chunk
    float blockReductionDb = 0.0f; // largest smoothed compressor reduction of the last chunk
    float blockDeEssDb = 0.0f;     // largest de-esser reduction of the last chunk
    double sampleRate = 48000.0;
    int lookahead = 96;
    DelayLine lookaheadLeft, lookaheadRight;
    LinearRamp trimRamp;
    LinearRamp onRamp;
    bool moduleOn = true, wasOff = false, autoFocus = true;
    int characterIndex = 1;

    // Character values; the first six glide towards the selected row.
    float ratio = dynamicsCharacters[1].ratio;
    float attackMs = dynamicsCharacters[1].attackMs;
    float releaseMs = dynamicsCharacters[1].releaseMs;
    float kneeDb = dynamicsCharacters[1].kneeDb;
    float detectorBlend = dynamicsCharacters[1].detectorBlend;
    float colourScale = dynamicsCharacters[1].colourScale;
    float secondRatio = dynamicsCharacters[1].secondRatio;
    bool programRelease = dynamicsCharacters[1].programRelease != 0;

    // Controls.
    float amount = 40.0f;
    float colour = 1.0f;
    float gateThresholdDb = -80.0f;
    float gateRangeDb = 12.0f;
    float deEssAmount = 0.3f;
    float deEssFrequency = 6500.0f;

    EnvelopeFollower gateEnvelope;
    EnvelopeFollower bandEnvelope, fullEnvelope;
    EnvelopeFollower deEssReduction;
    float gateGainDb = 0.0f, gateOpenCoeff = 0.0f, gateCloseCoeff = 0.0f;
    float detectorPower = 0.0f, detectorCoeff = 0.0f;
    float reductionDb = 0.0f;
    float attackCoeff = 0.0f, releaseCoeff = 0.0f, fastReleaseCoeff = 0.0f, slowReleaseCoeff = 0.0f;
    Biquad focusBands[4];
    EnvelopeFollower focusEnvelopes[4];
    Biquad deEssBand;
    Biquad splitLowPass[2];
    float focusHz = -1.0f; // -1: not designed yet
    float chunkDeEssMax = 0.0f;
    float secondSlope = 0.0f; // glided 1/ratio - 1/second ratio
    int chunkLength = 256;

    // Work arrays of the per-sample passes (process handles longer calls in slices).
    static constexpr int maxSlice = 256;
    float passGateLeft[maxSlice] {}, passGateRight[maxSlice] {};
    float passOutLeft[maxSlice] {}, passOutRight[maxSlice] {};
    float passA[maxSlice] {}, passB[maxSlice] {};
    float passLowLeft[maxSlice] {}, passLowRight[maxSlice] {};

    void prepare (double fs);
    void update (const Settings& settings) noexcept;
    void process (float* left, float* right, float* dryLeft, float* dryRight, int n) noexcept;
    void processWide (float* left, float* right, float* dryLeft, float* dryRight, int n) noexcept; // AVX2 form
    inline void processBody (float* left, float* right, float* dryLeft, float* dryRight, int n) noexcept;
    void reset() noexcept;

    // Like reset, but the lookahead keeps its samples.
    void clearEnvelopes() noexcept;
    // Ballistics from the glided times; once per chunk.
    void timeConstants() noexcept;
    // Focus frequency (fixed or auto) and the de-esser's band and split filters; once per chunk.
    void deEssFilters() noexcept;
};

} // namespace tl
