#include "TruePeakLimiter.h"

#include "FastMath.h"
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
    for (int start = 0; start < n; start += maxSlice)
        processSlice (left + start, right + start, std::min (maxSlice, n - start), ceiling);
    gainReductionDb = -20.0f * std::log10 (std::max (1.0e-7f, gain));
}

TL_ALWAYS_INLINE void TruePeakLimiter::processSlice (float* left, float* right, int n, float ceiling) noexcept
{
    // Passes over the slice: the required gains (no recursion, so they vectorise), the sliding
    // minimum, average and release (the recursions), then the delayed signal times the gain.
    // Per sample the operations and their order are those of the one-sample form.
    {
        // Each channel's last three inputs ahead of the slice, so sample i looks between
        // samples i - 2 and i - 1 with the cubic through i - 3 .. i.
        float* const eL = extendedLeft;
        float* const eR = extendedRight;
        eL[0] = history[1]; eL[1] = history[2]; eL[2] = history[3];
        eR[0] = history[5]; eR[1] = history[6]; eR[2] = history[7];
        std::copy (left, left + n, eL + 3);
        std::copy (right, right + n, eR + 3);
        for (int i = 0; i < n; ++i)
        {
            float peak = fastmath::maxOf (std::abs (eL[i + 3]), std::abs (eR[i + 3]));
            peak = fastmath::maxOf (peak, interSamplePeak (eL[i], eL[i + 1], eL[i + 2], eL[i + 3]));
            peak = fastmath::maxOf (peak, interSamplePeak (eR[i], eR[i + 1], eR[i + 2], eR[i + 3]));
            required[i] = fastmath::detail::pick (peak > ceiling, ceiling / peak, 1.0f);
        }
        if (n > 0)
            for (int k = 0; k < 4; ++k)
            {
                history[k] = eL[n - 1 + k];
                history[4 + k] = eR[n - 1 + k];
            }
    }

    {
        const int W = windowLength;
        const int64_t capacity = (int64_t) queueGains.size();
        const int64_t span = minimumSpan;
        // Queue positions modulo the capacity, kept alongside the running counts.
        int64_t headSlot = queueHead % capacity, tailSlot = queueTail % capacity;
        // Local copies keep the running state in registers: the array stores could alias members.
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
            const float g = required[i];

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

            // Down at once, up with the release; both computed so the next sample need not wait.
            const float released = a + (g0 - a) * release;
            g0 = g0 > a ? a : released;
            applied[i] = g0;
            ++counter;
        }

        queueHead = head;
        queueTail = tail;
        sampleCounter = counter;
        averageSum = sum;
        averagePos = pos;
        gain = g0;
    }

    delayLeft.delayBlock (left, delayedLeft, n, delaySamples);
    delayRight.delayBlock (right, delayedRight, n, delaySamples);
    for (int i = 0; i < n; ++i)
    {
        left[i] = fastmath::clampOf (delayedLeft[i] * applied[i], -ceiling, ceiling);
        right[i] = fastmath::clampOf (delayedRight[i] * applied[i], -ceiling, ceiling);
    }
}

TL_WIDE_DISPATCH (void, TruePeakLimiter, process, (float* left, float* right, int n, float ceiling), (left, right, n, ceiling))

} // namespace tl
