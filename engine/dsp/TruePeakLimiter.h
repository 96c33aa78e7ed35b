#pragma once

#include "DelayLine.h"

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

    // The Catmull-Rom cubic between p1 (t = 0) and p2 (t = 1).
    static float catmullRomAt (float p0, float p1, float p2, float p3, float t) noexcept;
    // Peak of the Catmull-Rom cubic through p0..p3 at a quarter, half and three quarters of
    // the interval p1..p2.
    static float interSamplePeak (float p0, float p1, float p2, float p3) noexcept;
};

} // namespace tl
