#pragma once

#include "../Settings.h"
#include "Biquad.h"
#include "DelayLine.h"
#include "FinishTargets.h"
#include "LinearRamp.h"

namespace tl
{

// Last module of the chain: one colouring stage picked by the Character (lo-fi, tape or
// megaphone, each faded by its own ramp), then exciter, doubler, mid/side width, trim and
// the on/off crossfade against the untouched input.
struct FinishModule
{
    struct Oscillator
    {
        double phase = 0.0;     // cycles, 0..1
        double increment = 0.0; // cycles per sample

        inline void advance() noexcept
        {
            phase += increment;
            if (phase >= 1.0)
                phase -= 1.0;
        }
    };

    void prepare (double sampleRate);
    void update (const Settings& s) noexcept;
    void process (float* left, float* right, int n) noexcept;
    void processWide (float* left, float* right, int n) noexcept; // AVX2 form
    inline void processBody (float* left, float* right, int n) noexcept;
    void reset() noexcept;

    double sampleRate = 48000.0;

    DelayLine doublerLines[2];
    DelayLine tapeLines[2]; // left, right

    Oscillator doublerLfoA, doublerLfoB, wow, flutter;

    LinearRamp exciteRamp, doublerRamp, widthRamp, trimRamp, onRamp, lofiRamp, tapeRamp, megaphoneRamp;

    Biquad exciterLeft1, exciterLeft2, exciterRight1, exciterRight2;
    Biquad lofiHighPassLeft, lofiLowPassLeft, lofiHighPassRight, lofiLowPassRight;
    Biquad megaHighPassLeft, megaLowPassLeft, megaHighPassRight, megaLowPassRight;
    Biquad tapeLowPassLeft, tapeLowPassRight;

    float heldLeft = 0.0f, heldRight = 0.0f;
    int holdFactor = 4;
    int holdCounter = 0;

    bool isOn = true;
    bool needsReset = false;

    // Work arrays of the per-stage passes (longer calls run in slices).
    static constexpr int maxSlice = 256;
    float workLeft[maxSlice] {}, workRight[maxSlice] {}, workAmount[maxSlice] {};
    float workA[maxSlice] {}, workB[maxSlice] {};
    float workShapedLeft[maxSlice] {}, workShapedRight[maxSlice] {};
    float workDoubledA[maxSlice] {}, workDoubledB[maxSlice] {};
    double phaseA[maxSlice] {}, phaseB[maxSlice] {};
    bool workActive[maxSlice] {};

    inline void processSlice (float* left, float* right, int m) noexcept;
};

} // namespace tl
