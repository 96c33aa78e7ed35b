#pragma once

#include "../Settings.h"
#include "DelayLine.h"

#include <algorithm>
#include <cmath>

namespace tl
{

// Placeholder: only the lookahead delay, so the latency is already right.
struct DynamicsModule
{
    bool gateOpenFlag = true;
    float blockReductionDb = 0.0f;
    float blockDeEssDb = 0.0f;
    double sampleRate = 48000.0;
    int lookahead = 96;
    DelayLine lookaheadLeft, lookaheadRight;
    float focusHz = -1.0f;

    void prepare (double fs)
    {
        sampleRate = fs;
        lookahead = std::max (1, (int) std::lround (0.002 * fs));
        lookaheadLeft.prepare (lookahead + 8);
        lookaheadRight.prepare (lookahead + 8);
    }
    void update (const Settings&) {}
    void process (float* left, float* right, float* dryLeft, float* dryRight, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            lookaheadLeft.push (left[i]);
            lookaheadRight.push (right[i]);
            left[i] = dryLeft[i] = lookaheadLeft.read (lookahead);
            right[i] = dryRight[i] = lookaheadRight.read (lookahead);
        }
    }
    void reset() noexcept
    {
        lookaheadLeft.clear();
        lookaheadRight.clear();
    }
};

} // namespace tl
