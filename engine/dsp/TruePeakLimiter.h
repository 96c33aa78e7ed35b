#pragma once

#include "DelayLine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace tl
{

// Look-ahead limiter on samples and estimated inter-sample peaks: a sliding minimum of the
// required gains, box-averaged and applied to the delayed signal, then a final clip to the
// ceiling.
//
// The inter-sample estimate oversamples 8x in two steps: a long windowed sinc gives the point
// halfway between two samples (2x), and a short one the quarter points of that 2x signal, whose
// band then reaches only half its Nyquist frequency. The steps need samples after an interval,
// so its estimate arrives estimateDelay samples late. The delay stays W + 1 (the reported
// latency): the sliding minimum and the box average are shortened instead, so that every
// required gain still covers its two samples, and coverMargin samples on each side, by the time
// they leave the delay.
struct TruePeakLimiter
{
    static constexpr int maxLongHalfTaps = 64; // taps on each side of the halfway point
    static constexpr int shortHalfTaps = 6;    // on each side of a 2x interval (even)
    static constexpr int shortTaps = 2 * shortHalfTaps;
    static constexpr int historyLength = 2 * maxLongHalfTaps - 1;
    // Samples on each side of an inter-sample peak that get its gain in full: the gain still
    // falling on the samples just ahead of a peak would otherwise lift the peak between them.
    static constexpr int coverMargin = 2;
    // The points between samples are raised by this factor (0.05 dB): eight points per interval
    // can miss a little of a peak near fs/2, and long runs of full-band noise found it.
    static constexpr double estimateMargin = 1.00577;

    int windowLength = 144;              // W: 3 ms
    int delaySamples = 145;              // W + 1
    // The long step's half length: maxLongHalfTaps from 44.1 kHz up, shorter at lower rates so
    // that the estimate still arrives well inside the window.
    int longHalfTaps = 64;
    int estimateDelay = 67;              // the interval k, k + 1 is estimated at sample k + estimateDelay
    int minimumSpan = 77;                // of the sliding minimum
    int averageLength = 74;              // of the box average
    DelayLine delayLeft, delayRight;
    float history[2][historyLength] {};  // last inputs per channel, left first, oldest first
    float history2x[2][2][shortHalfTaps] {}; // per channel the last samples and halfway points
    std::vector<float> queueGains;       // monotone queue, capacity W + 6
    std::vector<float> averageRing;      // averageLength values
    std::vector<int64_t> queueStamps;
    int64_t queueHead = 0, queueTail = 0, sampleCounter = 0;
    double averageSum = 74.0;
    int averagePos = 0;
    float gain = 1.0f;
    float releaseCoeff = 0.0f;
    float gainReductionDb = 0.0f;

    // Both steps' weights, folded by symmetry over tap pairs j and taps - 1 - j. With the pair's
    // sum s and difference d, the halfway point is the sum of half * s; the quarter points are
    // S + D and S - D (S = sum of quarterSum * s, D = sum of quarterDifference * d), and the
    // larger magnitude of the two is |S| + |D|.
    struct Interpolator
    {
        float half[maxLongHalfTaps] {}; // the first longHalfTaps are used
        float quarterSum[shortHalfTaps] {};
        float quarterDifference[shortHalfTaps] {};
        float quarterHalf[shortHalfTaps] {};
    };
    Interpolator interpolator;

    void prepare (double fs);
    void reset() noexcept;
    void process (float* left, float* right, int n, float ceiling) noexcept;
    void processWide (float* left, float* right, int n, float ceiling) noexcept; // AVX2 form
    inline void processBody (float* left, float* right, int n, float ceiling) noexcept;
    inline void processSlice (float* left, float* right, int n, float ceiling) noexcept; // n <= maxSlice
    // Raises peak[i] (i < n) to the channel's estimate for the interval ending estimateDelay - 1
    // samples before sample i; channel 0 is left.
    inline void raiseToInterSamplePeaks (int channel, const float* in, float* peak, int n) noexcept;

    // Kaiser-windowed sinc weights of the point `offset` (0 .. 1) past tap halfTaps - 1 of
    // 2 * halfTaps taps, summing to 1.
    static void designPoint (double offset, int halfTaps, double beta, double* weights) noexcept;
    static Interpolator designInterpolator (int longHalfTaps) noexcept;

    // Work arrays of the per-sample passes.
    static constexpr int maxSlice = 256;
    float extended[maxSlice + historyLength] {};
    float samples2x[maxSlice + shortHalfTaps] {}, halfway2x[maxSlice + shortHalfTaps] {};
    float quarterS[2][maxSlice] {}, quarterD[2][maxSlice] {}, quarterM[2][maxSlice] {};
    float required[maxSlice] {}, applied[maxSlice] {};
    float delayedLeft[maxSlice] {}, delayedRight[maxSlice] {};
};

} // namespace tl
