#include "LoudnessMeter.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace tl
{

void LoudnessMeter::prepare (double fs)
{
    // The two K-weighting stages: a +4 dB high shelf and the low-frequency high-pass.
    for (int ch = 0; ch < 2; ++ch)
    {
        makeHighShelfUpperLimited (kWeighting[ch], 1681.97, 4.0, fs);
        makeHighPassAlpha (kWeighting[2 + ch], 38.135, 1.0006, fs);
    }
    blockLength = std::max (1, (int) std::floor (0.1 * fs));
    reset();
}

void LoudnessMeter::reset() noexcept
{
    for (auto& f : kWeighting)
        f.clear();
    std::fill (std::begin (blockPowers), std::end (blockPowers), 0.0);
    blockIndex = blockCount = 0;
    blockSum = 0.0;
}

void LoudnessMeter::process (const float* left, const float* right, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const double kL = kWeighting[2].process (kWeighting[0].process (left[i]));
        const double kR = kWeighting[3].process (kWeighting[1].process (right[i]));
        blockSum += kL * kL + kR * kR;
        if (++blockCount >= blockLength)
        {
            blockPowers[blockIndex] = blockSum / (double) blockLength;
            blockIndex = (blockIndex + 1) % numBlocks;
            blockSum = 0.0;
            blockCount = 0;
        }
    }
}

} // namespace tl
