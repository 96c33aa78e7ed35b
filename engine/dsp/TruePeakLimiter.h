#pragma once

#include "DelayLine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace tl
{

// Look-ahead limiter on samples and estimated inter-sample peaks: a sliding minimum of the
// required gains, box-averaged over the window and applied to the delayed signal, then a
// final clip to the ceiling.
struct TruePeakLimiter
{
    int windowLength = 144;              // W: 3 ms
    int delaySamples = 145;              // W + 1
    int minimumSpan = 146;               // W + 2
    DelayLine delayLeft, delayRight;
    float history[8] {};                 // last four inputs per channel, left first, oldest first
    std::vector<float> queueGains;       // monotone queue, capacity W + 6
    std::vector<float> averageRing;      // W values
    std::vector<int64_t> queueStamps;
    int64_t queueHead = 0, queueTail = 0, sampleCounter = 0;
    double averageSum = 144.0;
    int averagePos = 0;
    float gain = 1.0f;
    float releaseCoeff = 0.0f;
    float gainReductionDb = 0.0f;

    void prepare (double fs);
    void reset() noexcept;
    void process (float* left, float* right, int n, float ceiling) noexcept;
    void processWide (float* left, float* right, int n, float ceiling) noexcept; // AVX2 form
    inline void processBody (float* left, float* right, int n, float ceiling) noexcept;
    inline void processSlice (float* left, float* right, int n, float ceiling) noexcept; // n <= maxSlice

    // Work arrays of the per-sample passes.
    static constexpr int maxSlice = 256;
    float extendedLeft[maxSlice + 3] {}, extendedRight[maxSlice + 3] {};
    float required[maxSlice] {}, applied[maxSlice] {};
    float delayedLeft[maxSlice] {}, delayedRight[maxSlice] {};

    // The Catmull-Rom cubic between p1 (t = 0) and p2 (t = 1).
    // Inline: the per-sample loop calls it six times, and an out-of-line call costs more than it.
    static inline float catmullRomAt (float p0, float p1, float p2, float p3, float t) noexcept
    {
        const float c0 = p1;
        const float c1 = 0.5f * (p2 - p0);
        const float c2 = p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3;
        const float c3 = 1.5f * (p1 - p2) + 0.5f * (p3 - p0);
        return ((c3 * t + c2) * t + c1) * t + c0;
    }
    // Peak of the Catmull-Rom cubic through p0..p3 at a quarter, half and three quarters of
    // the interval p1..p2.
    static inline float interSamplePeak (float p0, float p1, float p2, float p3) noexcept
    {
        const float a = std::abs (catmullRomAt (p0, p1, p2, p3, 0.25f));
        const float b = std::abs (catmullRomAt (p0, p1, p2, p3, 0.5f));
        const float c = std::abs (catmullRomAt (p0, p1, p2, p3, 0.75f));
        return std::max (a, std::max (b, c));
    }
};

} // namespace tl
