/*
 * Declares the engine that owns the chain's modules, delays, ramps and scratch buffers, plus the
 * meters and analyser ring the editor reads. Audio enters and leaves through workLeft and
 * workRight; the other buffers hold references or per-sample gains within one chunk. State shared
 * with the editor is kept in atomics, while the plain members belong to the processing side.
 */
#pragma once

#include "../Settings.h"
#include "DelayLine.h"
#include "DynamicsModule.h"
#include "FinishModule.h"
#include "InputStage.h"
#include "LinearRamp.h"
#include "LoudnessMeter.h"
#include "MeterBlock.h"
#include "SpaceModule.h"
#include "ToneModule.h"
#include "TruePeakLimiter.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace tl
{

// The whole signal chain. The processor hands it one settings snapshot per host block and
// chunks of at most maxChunk samples in workLeft/workRight, processed in place.
class ChainEngine
{
public:
    // Every per-chunk array has this length, so a larger n would write past their ends.
    static constexpr int maxChunk = 256;
    // Must remain a power of two, since the mask replaces a modulo.
    static constexpr int analyserRingSize = 16384;
    static constexpr uint32_t analyserRingMask = analyserRingSize - 1;

    ChainEngine() = default;

    void prepare (double sampleRate);
    void resetState() noexcept;
    void updateParameters() noexcept;
    void processChunk (int n) noexcept;
    void processChunkWide (int n) noexcept; // AVX2 form
    inline void processChunkBody (int n) noexcept;
    void captureDelta (const float* preLeft, const float* preRight, int n) noexcept;
    void measurePeakAndPower (const float* left, const float* right, int n, float& peak, float& meanSquare) const noexcept;
    void publishMeters() noexcept;

    // Shared with the editor, read without locks.
    MeterBlock meters;
    std::array<std::atomic<float>, analyserRingSize> analyserRingPre {};
    std::array<std::atomic<float>, analyserRingSize> analyserRingPost {};
    std::atomic<uint32_t> analyserWriteCount { 0 };
    std::atomic<bool> analyserEnabled { false };
    std::atomic<double> publishedSampleRate { 48000.0 };

    double sampleRate = 48000.0;
    Settings settingsSnapshot;
    // Has to be set after settingsSnapshot changes, or processChunk goes on with the old values;
    // updateParameters clears it.
    bool settingsDirty = true;
    // Module whose contribution is heard alone: 0 dynamics, 1 tone, 2 space, 3 finish, negative
    // for none.
    int listenIndex = -1;
    int latencySamples = 0;

    InputStage inputStage;
    DynamicsModule dynamics;
    ToneModule tone;
    SpaceModule space;
    FinishModule finish;
    TruePeakLimiter limiter;
    LoudnessMeter loudness;

    DelayLine latencyDelayLeft, latencyDelayRight;

    LinearRamp mixRamp, outputGainRamp, bypassRamp;

    float workLeft[maxChunk] {}, workRight[maxChunk] {};
    // Input-stage output delayed by the dynamics lookahead, the reference for the mix.
    float dryLeft[maxChunk] {}, dryRight[maxChunk] {};
    // Untouched input delayed by latencySamples, in step with the limiter's output.
    float bypassLeft[maxChunk] {}, bypassRight[maxChunk] {};
    float deltaLeft[maxChunk] {}, deltaRight[maxChunk] {};
    float analyserMono[maxChunk] {};

    // Linear amplitude, not dB.
    float limiterCeiling = 1.0f;
    // Mean power of the two channels, smoothed over 3 s and used for level matching.
    float inputPower = 0.0f, outputPower = 0.0f;
    float levelMatchDb = 0.0f, levelMatchCoeff = 0.0f, meterCoeff = 0.0f;
    float blockInputPeak = 0.0f, blockOutputPeak = 0.0f;
    float inputMeanSquare = 0.0f, outputMeanSquare = 0.0f;

private:
    template <typename Module>
    void runListened (Module& module, int moduleIndex, int n) noexcept;

    // Input of the module being listened to, valid only within runListened.
    float preLeft[maxChunk] {}, preRight[maxChunk] {};
    float mixAt[maxChunk] {}, gainAt[maxChunk] {}, bypassAt[maxChunk] {}; // ramp values per sample
};

} // namespace tl
