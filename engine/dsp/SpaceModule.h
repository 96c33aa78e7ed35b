#pragma once

#include "../Settings.h"
#include "Biquad.h"
#include "DelayLine.h"
#include "EnvelopeFollower.h"
#include "LinearRamp.h"
#include "ReverbCore.h"
#include "SpaceMapping.h"

#include <array>

namespace tl
{

// Reverb and tempo-synchronised delay, both ducked by the dry signal, tilted, widened and
// added to the dry signal, with trim and an on/off crossfade.
struct SpaceModule
{
    // Outputs of the last process call, read by the engine for the meters.
    float reverbPeak = 0.0f, delayPeak = 0.0f; // linear
    float duckDb = 0.0f;                       // dB of ducking, positive

    double sampleRate = 48000.0;
    double tempoBpm = 120.0; // written by the processor before each block

    ReverbCore reverb;
    std::array<DelayLine, 2> preDelay;   // left, right
    std::array<DelayLine, 2> delayLines; // left, right

    Biquad highPassLeft, highPassRight, lowPassLeft, lowPassRight;     // in the feedback path
    Biquad lowShelfLeft, highShelfLeft, lowShelfRight, highShelfRight; // tilt of the wet sound

    EnvelopeFollower duckEnvelope;

    double delayLfoPhase = 0.0, delayLfoIncrement = 0.0;

    LinearRamp reverbLevel, delayLevel, trimRamp, widthRamp, onRamp;

    float preDelaySamples = 0.0f;
    float reverbDuck = 0.0f, delayDuck = 0.0f; // 0..1
    float feedback = 0.0f;                     // 0..0.95
    float delayTarget = 0.0f;                  // samples
    float delayCurrent = -1.0f;                // samples; -1: start at the target
    float delayGlide = 0.0f;
    float feedbackLeft = 0.0f, feedbackRight = 0.0f;
    float lastTone = 1000.0f; // out of range, so the first update designs the tilt
    float reverbDuckGain = 1.0f, delayDuckGain = 1.0f;

    bool isOn = true;
    bool needsReset = false;
    bool pingPong = false;
    bool slap = false;

    // Work arrays of the per-sample passes (longer calls run in slices).
    static constexpr int maxSlice = 256;
    float passReverbGain[maxSlice] {}, passDelayGain[maxSlice] {};
    float passWetLeft[maxSlice] {}, passWetRight[maxSlice] {};
    float passDistance[maxSlice] {}, passPreDelay[maxSlice] {};
    float passDelayLeft[maxSlice] {}, passDelayRight[maxSlice] {};
    float passFeedbackLeft[maxSlice] {}, passFeedbackRight[maxSlice] {};
    double passPhase[maxSlice] {};

    void prepare (double fs);
    void update (const Settings& s) noexcept;
    void process (float* left, float* right, int n) noexcept; // in place, n <= 256
    void processWide (float* left, float* right, int n) noexcept; // AVX2 form
    inline void processBody (float* left, float* right, int n) noexcept;
    void reset() noexcept;
};

} // namespace tl
