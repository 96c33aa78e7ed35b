#include "TruePeakLimiter.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace tl
{

void TruePeakLimiter::prepare (double fs)
{
    windowLength = std::max (1, (int) std::lround (0.003 * fs));
    delaySamples = windowLength + 1;
    minimumSpan = windowLength + 2;
    delayLeft.prepare (windowLength + 7);
    delayRight.prepare (windowLength + 7);
    // The queue holds at most W + 3 entries at once; W + 6 leaves room.
    queueGains.assign ((size_t) windowLength + 6, 1.0f);
    queueStamps.assign ((size_t) windowLength + 6, 0);
    averageRing.assign ((size_t) windowLength, 1.0f);
    releaseCoeff = (float) std::exp (-1.0 / (0.08 * fs));
    reset();
}

void TruePeakLimiter::reset() noexcept
{
    delayLeft.clear();
    delayRight.clear();
    std::fill (std::begin (history), std::end (history), 0.0f);
    std::fill (averageRing.begin(), averageRing.end(), 1.0f);
    averagePos = 0;
    queueHead = queueTail = sampleCounter = 0;
    gain = 1.0f;
    gainReductionDb = 0.0f;
    averageSum = (double) windowLength;
}

void TruePeakLimiter::process (float* left, float* right, int n, float ceiling) noexcept
{
    const int W = windowLength;
    const int64_t capacity = (int64_t) queueGains.size();
    const int64_t span = minimumSpan;
    // Queue positions modulo the capacity, kept alongside the running counts.
    int64_t headSlot = queueHead % capacity, tailSlot = queueTail % capacity;

    for (int i = 0; i < n; ++i)
    {
        const float xL = left[i], xR = right[i];
        float peak = std::max (std::abs (xL), std::abs (xR));

        // Shift each channel's history and look between its two previous samples.
        for (int ch = 0; ch < 2; ++ch)
        {
            float* h = history + ch * 4;
            h[0] = h[1];
            h[1] = h[2];
            h[2] = h[3];
            h[3] = ch == 0 ? xL : xR;
            peak = std::max (peak, interSamplePeak (h[0], h[1], h[2], h[3]));
        }

        const float g = peak > ceiling ? ceiling / peak : 1.0f;

        // Sliding minimum over this sample and the W + 1 before it.
        while (queueTail > queueHead && queueGains[(size_t) (tailSlot == 0 ? capacity - 1 : tailSlot - 1)] >= g)
        {
            --queueTail;
            tailSlot = tailSlot == 0 ? capacity - 1 : tailSlot - 1;
        }
        queueGains[(size_t) tailSlot] = g;
        queueStamps[(size_t) tailSlot] = sampleCounter;
        ++queueTail;
        if (++tailSlot == capacity)
            tailSlot = 0;
        while (queueStamps[(size_t) headSlot] <= sampleCounter - span)
        {
            ++queueHead;
            if (++headSlot == capacity)
                headSlot = 0;
        }
        const float m = queueGains[(size_t) headSlot];

        averageSum += (double) m - (double) averageRing[(size_t) averagePos];
        averageRing[(size_t) averagePos] = m;
        if (++averagePos == W)
            averagePos = 0;
        const float a = (float) (averageSum / (double) W);

        if (gain > a)
            gain = a;
        else
            gain = a + (gain - a) * releaseCoeff;

        delayLeft.push (xL);
        delayRight.push (xR);
        left[i] = std::clamp (delayLeft.read (delaySamples) * gain, -ceiling, ceiling);
        right[i] = std::clamp (delayRight.read (delaySamples) * gain, -ceiling, ceiling);

        ++sampleCounter;
    }

    gainReductionDb = -20.0f * std::log10 (std::max (1.0e-7f, gain));
}

} // namespace tl
