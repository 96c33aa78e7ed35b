#include "TruePeakLimiter.h"

#include "WideLoops.h"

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

TL_ALWAYS_INLINE void TruePeakLimiter::processBody (float* left, float* right, int n, float ceiling) noexcept
{
    const int W = windowLength;
    const int64_t capacity = (int64_t) queueGains.size();
    const int64_t span = minimumSpan;
    // Queue positions modulo the capacity, kept alongside the running counts.
    int64_t headSlot = queueHead % capacity, tailSlot = queueTail % capacity;

    // Local copies keep the running state in registers: the output stores could alias members.
    float h[8];
    std::copy (std::begin (history), std::end (history), h);
    float* const gains = queueGains.data();
    int64_t* const stamps = queueStamps.data();
    float* const ring = averageRing.data();
    int64_t head = queueHead, tail = queueTail, counter = sampleCounter;
    double sum = averageSum;
    int pos = averagePos;
    float g0 = gain;
    const float release = releaseCoeff;

    for (int i = 0; i < n; ++i)
    {
        const float xL = left[i], xR = right[i];
        float peak = std::max (std::abs (xL), std::abs (xR));

        // Shift each channel's history and look between its two previous samples.
        h[0] = h[1]; h[1] = h[2]; h[2] = h[3]; h[3] = xL;
        h[4] = h[5]; h[5] = h[6]; h[6] = h[7]; h[7] = xR;
        peak = std::max (peak, interSamplePeak (h[0], h[1], h[2], h[3]));
        peak = std::max (peak, interSamplePeak (h[4], h[5], h[6], h[7]));

        const float g = peak > ceiling ? ceiling / peak : 1.0f;

        // Sliding minimum over this sample and the W + 1 before it.
        while (tail > head && gains[(size_t) (tailSlot == 0 ? capacity - 1 : tailSlot - 1)] >= g)
        {
            --tail;
            tailSlot = tailSlot == 0 ? capacity - 1 : tailSlot - 1;
        }
        gains[(size_t) tailSlot] = g;
        stamps[(size_t) tailSlot] = counter;
        ++tail;
        if (++tailSlot == capacity)
            tailSlot = 0;
        while (stamps[(size_t) headSlot] <= counter - span)
        {
            ++head;
            if (++headSlot == capacity)
                headSlot = 0;
        }
        const float m = gains[(size_t) headSlot];

        sum += (double) m - (double) ring[pos];
        ring[pos] = m;
        if (++pos == W)
            pos = 0;
        const float a = (float) (sum / (double) W);

        if (g0 > a)
            g0 = a;
        else
            g0 = a + (g0 - a) * release;

        delayLeft.push (xL);
        delayRight.push (xR);
        left[i] = std::clamp (delayLeft.read (delaySamples) * g0, -ceiling, ceiling);
        right[i] = std::clamp (delayRight.read (delaySamples) * g0, -ceiling, ceiling);

        ++counter;
    }

    std::copy (h, h + 8, history);
    queueHead = head;
    queueTail = tail;
    sampleCounter = counter;
    averageSum = sum;
    averagePos = pos;
    gain = g0;

    gainReductionDb = -20.0f * std::log10 (std::max (1.0e-7f, gain));
}

TL_WIDE_DISPATCH (void, TruePeakLimiter, process, (float* left, float* right, int n, float ceiling), (left, right, n, ceiling))

} // namespace tl
