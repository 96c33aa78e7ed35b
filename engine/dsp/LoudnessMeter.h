#pragma once

#include "Biquad.h"

namespace tl
{

// K-weighted mean-square power of the output in 100-ms blocks, kept for the last 30 blocks.
// The engine turns the ring into the short-term loudness.
struct LoudnessMeter
{
    static constexpr int numBlocks = 30;

    Biquad kWeighting[4];                // left shelf, right shelf, left high-pass, right high-pass
    double blockPowers[numBlocks] = {};
    int blockIndex = 0;
    int blockCount = 0;
    int blockLength = 4800;
    double blockSum = 0.0;

    void prepare (double fs);
    void reset() noexcept;
    void process (const float* left, const float* right, int n) noexcept;
};

} // namespace tl
