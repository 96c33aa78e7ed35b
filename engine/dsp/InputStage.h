#pragma once

#include "../Settings.h"
#include "Biquad.h"
#include "LinearRamp.h"

namespace tl
{

// First stage of the chain: input gain and polarity, optional mono sum, rumble high-pass
// (12 or 24 dB/oct) and a slow automatic level towards -18 dBFS RMS.
struct InputStage
{
    double sampleRate = 48000.0;
    LinearRamp gainRamp;                 // linear input gain, sign carries the polarity
    Biquad highPass[4];                  // left 1st, left 2nd, right 1st, right 2nd section
    bool monoSum = false;
    bool autoLevelOn = false;
    float designedFrequency = -1.0f;     // -1: nothing designed yet
    int designedSlope = -1;
    float levelPower = 0.0f;             // smoothed (L^2 + R^2) / 2 after the filter
    float powerCoeff = 0.0f;
    float gainCoeff = 0.0f;
    float autoLevelDb = 0.0f;
    float autoLevelTargetDb = 0.0f;
    float autoLevelGain = 1.0f;          // 10^(autoLevelDb / 20), refreshed every 16 samples

    static constexpr int levelInterval = 16;
    static constexpr float targetLevelDb = -18.0f;
    static constexpr float holdBelowDb = -50.0f;
    static constexpr float maxCorrectionDb = 12.0f;

    void prepare (double fs);
    void update (const Settings& s) noexcept;
    void process (float* left, float* right, int n) noexcept;
    void processWide (float* left, float* right, int n) noexcept; // AVX2 form
    inline void processBody (float* left, float* right, int n) noexcept;
    void reset() noexcept;

private:
    void designHighPass (float hz, int slope) noexcept;
    template <bool secondSections>
    inline void processWith (float* left, float* right, int n) noexcept;
};

} // namespace tl
