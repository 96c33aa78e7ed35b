/*
 * Filters the stereo signal with K-weighting, sums the squares of both channels and stores one
 * mean per block in a ring. The running sum, count and filter states survive between calls, so
 * block boundaries do not depend on the caller's buffer size. It only reads the audio.
 */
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
    // Blocks not yet measured read as zero power until the ring has filled, after 3 seconds.
    std::fill (std::begin (blockPowers), std::end (blockPowers), 0.0);
    blockIndex = blockCount = 0;
    blockSum = 0.0;
}

void LoudnessMeter::process (const float* left, const float* right, int n) noexcept
{
    // Local copies of the filters keep their states in registers across the loop.
    Biquad shelfL = kWeighting[0], shelfR = kWeighting[1], highL = kWeighting[2], highR = kWeighting[3];
    double sum = blockSum;
    int count = blockCount;
    for (int i = 0; i < n; ++i)
    {
        const double kL = highL.process (shelfL.process (left[i]));
        const double kR = highR.process (shelfR.process (right[i]));
        sum += kL * kL + kR * kR;
        if (++count >= blockLength)
        {
            // The channel powers are added, not averaged. After the step below, blockIndex points
            // at the oldest entry, which is overwritten next.
            blockPowers[blockIndex] = sum / (double) blockLength;
            blockIndex = (blockIndex + 1) % numBlocks;
            sum = 0.0;
            count = 0;
        }
    }
    kWeighting[0] = shelfL; kWeighting[1] = shelfR; kWeighting[2] = highL; kWeighting[3] = highR;
    blockSum = sum;
    blockCount = count;
}

} // namespace tl
