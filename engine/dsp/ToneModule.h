#pragma once

#include "../Settings.h"
#include "Biquad.h"
#include "LinearRamp.h"
#include "ToneTargets.h"

namespace tl
{

// Asymmetric tanh saturation run at twice the sample rate, so its harmonics alias less.
struct WarmthShaper
{
    Biquad stages[4]; // up-sampling 1, 2, then down-sampling 1, 2

    void prepare (double sampleRate) noexcept;
    void clear() noexcept;

    // The curve values are computed once per sample by the caller and shared by both channels.
    float process (float x, float drive, float bias, float offset, float norm) noexcept;
};

// First-order DC blocker on the shaper's added harmonics.
struct ToneDcBlocker
{
    float previousInput = 0.0f;
    float previousOutput = 0.0f;
    float coefficient = 0.999f;
};

// Eight-band Character equaliser with low and high cuts, warmth with loudness compensation,
// trim and an on/off crossfade. Stereo, in place, at most 256 samples per call.
class ToneModule
{
public:
    static constexpr int numBands = 8;
    static constexpr int subBlockSize = 32;

    void prepare (double sampleRate);
    void update (const Settings& s) noexcept;
    void process (float* left, float* right, int n) noexcept;
    void processWide (float* left, float* right, int n) noexcept; // AVX2 form
    inline void processBody (float* left, float* right, int n) noexcept;
    void reset() noexcept;

    double sampleRate = 48000.0;
    Biquad bands[2][numBands];
    int activeBands[6] {}; // the equaliser bands 0..5 that run in the current sub-block
    int numActiveBands = 0;
    WarmthShaper shapers[2];
    ToneDcBlocker dcBlockers[2];
    ToneTargets targets;
    ToneTargets current;

    LinearRamp trimRamp, onRamp, warmthRamp, lowCutEnable, highCutEnable;

    bool isOn = true;
    bool needsReset = false;
    bool snapCoefficients = true;
    bool coefficientsGliding = true;

    float inputPower = 0.0f;
    float outputPower = 0.0f;
    float powerCoefficient = 0.0f;
    float compensationGain = 1.0f;
    float compensationTarget = 1.0f;

private:
    void stepCoefficients (int m) noexcept;
    void designBand (int band) noexcept;
    inline void processSubBlock (float* left, float* right, int m) noexcept;

    // Shaper curve for the last warmth value, recomputed only when the warmth moves.
    float curveWarmth = -1.0f;
    float curveDrive = 1.0f, curveBias = 0.0f, curveOffset = 0.0f, curveNorm = 1.0f;
};

} // namespace tl
