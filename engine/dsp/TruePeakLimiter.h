#pragma once

#include "DelayLine.h"

#include <algorithm>
#include <cmath>

namespace tl
{

// Placeholder: only the lookahead delay, so the latency is already right.
struct TruePeakLimiter
{
    int windowLength = 144;
    int delaySamples = 145;
    DelayLine delayLeft, delayRight;
    float gainReductionDb = 0.0f;

    void prepare (double fs)
    {
        windowLength = std::max (1, (int) std::lround (0.003 * fs));
        delaySamples = windowLength + 1;
        delayLeft.prepare (windowLength + 7);
        delayRight.prepare (windowLength + 7);
    }
    void process (float* left, float* right, int n, float) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            delayLeft.push (left[i]);
            delayRight.push (right[i]);
            left[i] = delayLeft.read (delaySamples);
            right[i] = delayRight.read (delaySamples);
        }
    }
    void reset() noexcept
    {
        delayLeft.clear();
        delayRight.clear();
    }
};

} // namespace tl
